/*
 * Runs the floating pet window: where it sits, when it shows, how it moves and what it announces.
 * Store changes arrive in syncVisibilityAndState(), which sets the mood and shows or hides the
 * window, while a repeating timer advances the animation and hands each pose to the canvas. The
 * canvas sends back clicks, drags and menu requests. m_origin holds the wanted position with its
 * fractions, and moveTo() sets it together with the window's rounded one. At most one speech
 * bubble is current; it is a separate window that has to be moved and dismissed along with the
 * pet.
 */
#include "ui/pet/DesktopPetWindowController.h"

#include "platform/Clock.h"
#include "platform/WindowSystem.h"
#include "store/InboxStoreBridge.h"
#include "store/Preferences.h"
#include "ui/pet/DesktopPetCanvasView.h"
#include "ui/pet/FloatingWindow.h"
#include "ui/pet/PetPlacement.h"
#include "ui/pet/PetPose.h"
#include "ui/pet/PetSpeechBubblePanel.h"

#include <QEvent>
#include <QMenu>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QRect availableAreaOf(const QWidget *window) {
    if (QScreen *screen = window->screen())
        return screen->availableGeometry();
    return PetPlacement::primaryArea();
}

} // namespace

DesktopPetWindowController::DesktopPetWindowController(InboxStoreBridge *store, WindowSystem *windowSystem,
                                                       QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_windowSystem(windowSystem)
    , m_panel(std::make_unique<QWidget>())
    , m_petView(new DesktopPetCanvasView(m_panel.get()))
    , m_bubbleDismissTimer(Clock::instance().createTimer(this))
    , m_animTimer(Clock::instance().createTimer(this))
    , m_settleTimer(Clock::instance().createTimer(this)) {
    FloatingWindow::configure(m_panel.get(), windowTitle, FloatingWindow::Shadow::none);
    m_panel->setFixedSize(PetPlacement::petSize, PetPlacement::petSize);
    m_petView->setGeometry(0, 0, PetPlacement::petSize, PetPlacement::petSize);

    // tick() does not start the timer again, so it has to repeat for the animation to go on.
    m_animTimer->setSingleShot(false);
    connect(m_animTimer, &ClockTimer::timeout, this, &DesktopPetWindowController::tick);
    connect(m_bubbleDismissTimer, &ClockTimer::timeout, this,
            &DesktopPetWindowController::dismissSpeechBubble);
    connect(m_settleTimer, &ClockTimer::timeout, this, &DesktopPetWindowController::adoptWindowPosition);
    m_panel->installEventFilter(this);
    if (m_windowSystem)
        connect(m_windowSystem, &WindowSystem::compositorChanged, this,
                &DesktopPetWindowController::applyCompositing);

    connect(m_petView, &DesktopPetCanvasView::clicked, this, [this] {
        dismissSpeechBubble();
        openInbox(std::nullopt);
    });
    connect(m_petView, &DesktopPetCanvasView::dragDelta, this, [this](qreal dx, qreal dy) {
        if (positionsKnown()) {
            moveBy(dx, dy);
            return;
        }
        // Only the compositor moves windows on native Wayland: the drag is handed to it.
        if (QWindow *window = m_panel->windowHandle())
            window->startSystemMove();
    });
    connect(m_petView, &DesktopPetCanvasView::dragFinished, this,
            &DesktopPetWindowController::clampAndSavePosition);
    connect(m_petView, &DesktopPetCanvasView::rightClicked, this,
            &DesktopPetWindowController::showContextMenu);

    // A stored origin is clamped before use because the screens may have changed since it was
    // saved.
    if (const std::optional<QPointF> stored = m_store->preferences().position(originXKey, originYKey)) {
        m_origin = *stored;
        clampAndSavePosition();
    } else {
        moveTo(defaultOrigin());
    }

    // The signal tells only of later changes, so the first state is applied by hand. The origin
    // must be set by then, because showing the pet clamps and saves it.
    connect(m_store, &InboxStoreBridge::changed, this, &DesktopPetWindowController::syncVisibilityAndState);
    syncVisibilityAndState();
}

DesktopPetWindowController::~DesktopPetWindowController() {
    m_animTimer->stop();
    m_bubbleDismissTimer->stop();
    m_settleTimer->stop();
    // The panel outlives this body as a member, so the filter is taken off before its own
    // destruction can send events here. The bubble has no parent to delete it, hence the explicit
    // delete, which does nothing when there is none.
    m_panel->removeEventFilter(this);
    delete m_bubblePanel;
}

// Restarts the settle timer on each move of the visible panel, so that adoptWindowPosition() looks
// at the position once the moves have stopped rather than at every step.
bool DesktopPetWindowController::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_panel.get() && event->type() == QEvent::Move && m_panel->isVisible())
        m_settleTimer->start(settleMs);
    return QObject::eventFilter(watched, event);
}

bool DesktopPetWindowController::positionsKnown() const {
    return !m_windowSystem || m_windowSystem->reportsWindowPositions();
}

// Takes over a position the window reached without moveTo(), such as a move by the window manager.
// The comparison rounds as moveTo() does: an origin of 100.4 puts the window at 100, which counts
// as unchanged, so the fraction is kept.
void DesktopPetWindowController::adoptWindowPosition() {
    if (!m_panel->isVisible() || !positionsKnown())
        return;
    const QPoint at = m_panel->pos();
    if (at == QPoint(qRound(m_origin.x()), qRound(m_origin.y())))
        return;
    m_origin = at;
    clampAndSavePosition();
}

// A hidden pet needs nothing here, since syncVisibilityAndState() asks about the compositor again
// before showing it.
void DesktopPetWindowController::applyCompositing(bool compositor) {
    if (!m_panel->isVisible())
        return;
    m_petView->setShapedByMask(!compositor);
    if (m_bubblePanel)
        shapeBubble(compositor);
}

// Needs a current bubble; callers check or have just made one. The radius of 15 is the one
// ClickableBubbleCard paints its corners with, so the two have to change together.
void DesktopPetWindowController::shapeBubble(bool compositor) {
    if (compositor) {
        m_bubblePanel->clearMask();
    } else {
        QPainterPath card;
        card.addRoundedRect(QRectF(m_bubblePanel->rect()), 15, 15);
        m_bubblePanel->setMask(QRegion(card.toFillPolygon().toPolygon()));
    }
    m_bubblePanel->update();
}

void DesktopPetWindowController::syncVisibilityAndState() {
    const PetMood mood = m_store->petMood();
    m_petView->setMood(mood);
    m_petView->setToolTip(toolTipFor(mood));
    // The pet has no text of its own: a screen reader names it by what the tip says.
    m_petView->setAccessibleName(toolTipFor(mood));

    if (m_store->showDesktopPet()) {
        // This runs on every store change, so shaping, placing and showing are kept to the step
        // from hidden to visible. Otherwise each change would clamp the pet again, even in the
        // middle of a drag.
        if (!m_panel->isVisible()) {
            m_petView->setShapedByMask(m_windowSystem && !m_windowSystem->hasCompositor());
            // Inside the screen before it appears, so it never flashes up off screen.
            if (const QRect area = clampArea(); area.isValid())
                moveTo(PetPlacement::clampedOrigin(m_origin, area));
            FloatingWindow::prepareToShow(m_panel.get(), m_windowSystem);
            m_panel->show();
            savePosition();
        }
        startAnimationIfNeeded();
    } else {
        // The bubble is a window of its own and would stay on screen if only the panel were
        // hidden.
        dismissSpeechBubble();
        m_animTimer->stop();
        m_settleTimer->stop();
        if (m_panel->isVisible())
            m_panel->hide();
    }
}

QString DesktopPetWindowController::toolTipFor(const PetMood &mood) const {
    switch (mood.kind) {
    case PetMood::Case::alert:
        return u"Burrowly · %1 条待处理 @ 消息"_s.arg(mood.count);
    case PetMood::Case::drafted:
        return u"Burrowly · %1 份草稿待审核发送"_s.arg(mood.count);
    case PetMood::Case::working:
        return u"Burrowly · 本地 Agent 正在拟稿…"_s;
    case PetMood::Case::offline:
        return u"Burrowly · 后台未连接"_s;
    case PetMood::Case::idle:
        break;
    }
    // Only the idle text names the space; until there is a health report, the app's name takes its
    // place.
    const QString space = m_store->health() ? m_store->health()->primarySpaceName() : u"Burrowly"_s;
    return u"Burrowly · "_s + space + u" 已连接（点击打开 Inbox）"_s;
}

bool DesktopPetWindowController::isAnimating() const {
    return m_animTimer->isActive();
}

// A running timer is left alone, because resetting m_lastTick would lose the time since the last
// frame. After a stop it is taken anew, so the pause does not count as one huge step.
void DesktopPetWindowController::startAnimationIfNeeded() {
    if (m_animTimer->isActive())
        return;
    m_lastTick = Clock::instance().now();
    m_animTimer->start(frameIntervalMs);
}

void DesktopPetWindowController::tick() {
    const QDateTime now = Clock::instance().now();
    // Measured time, not the nominal interval: a frame that comes after 50 ms advances the
    // animation by 0.05 s, so late frames do not slow the motion.
    m_animation.advance(m_lastTick.msecsTo(now) / 1000.0);
    m_lastTick = now;
    m_petView->setDrawState(petPose(m_animation.time(), m_petView->mood(), m_petView->isHovered(),
                                    m_animation.ringBurstRemaining(), m_animation.blinkAmount()));
}

void DesktopPetWindowController::announceNotification(const QString &title, const QString &body,
                                                      const std::optional<QString> &inboxItemId) {
    // The burst starts even when the pet is hidden; only the timer and the bubble depend on its
    // being shown.
    m_animation.startBurst();
    if (!m_store->showDesktopPet())
        return;
    startAnimationIfNeeded();
    showSpeechBubble(title, body, inboxItemId);
}

void DesktopPetWindowController::ringBell() {
    m_animation.startBurst();
    if (m_store->showDesktopPet())
        startAnimationIfNeeded();
}

void DesktopPetWindowController::resetPosition() {
    // The move comes first because clampArea() picks the screen from m_origin: the clamp then uses
    // the screen the pet goes to, not the one it leaves.
    moveTo(defaultOrigin());
    clampAndSavePosition();
}

QPoint DesktopPetWindowController::defaultOrigin() const {
    return PetPlacement::defaultOrigin(PetPlacement::primaryArea());
}

QRect DesktopPetWindowController::clampArea() const {
    // The pet's centre picks the screen, so a corner slightly over an edge does not decide it.
    // With no screen the result is an invalid QRect, which callers test for and then leave the pet
    // where it is.
    const QPointF centre = m_origin + QPointF(PetPlacement::petSize / 2.0, PetPlacement::petSize / 2.0);
    QScreen *screen = PetPlacement::screenForClamp(centre);
    return screen ? screen->availableGeometry() : QRect();
}

void DesktopPetWindowController::clampAndSavePosition() {
    const QRect area = clampArea();
    if (area.isValid())
        moveTo(PetPlacement::clampedOrigin(m_origin, area));
    savePosition();
    repositionBubbleIfVisible();
}

void DesktopPetWindowController::savePosition() {
    // Where positions are not reported, m_origin does not follow the moves the compositor makes,
    // and saving it would store a place the pet may have left.
    if (!positionsKnown())
        return;
    m_store->preferences().setValue(originXKey, m_origin.x());
    m_store->preferences().setValue(originYKey, m_origin.y());
}

Qt::Edge DesktopPetWindowController::preferredPopoverEdge() const {
    QScreen *screen = m_panel->screen();
    if (!screen)
        return Qt::TopEdge;
    return PetPlacement::preferredPopoverEdge(m_panel->geometry(), screen->availableGeometry());
}

void DesktopPetWindowController::moveBy(qreal dx, qreal dy) {
    moveTo(m_origin + QPointF(dx, dy));
    repositionBubbleIfVisible();
}

void DesktopPetWindowController::moveTo(const QPointF &origin) {
    m_origin = origin;
    m_panel->move(qRound(origin.x()), qRound(origin.y()));
}

void DesktopPetWindowController::openInbox(const std::optional<QString> &itemId) {
    Q_EMIT openInboxRequested(itemId, m_petView, preferredPopoverEdge());
}

void DesktopPetWindowController::showSpeechBubble(const QString &title, const QString &body,
                                                  const std::optional<QString> &inboxItemId) {
    dismissSpeechBubble();
    auto *bubble = new PetSpeechBubblePanel(title, body);
    m_bubblePanel = bubble;
    // The id is captured by value because the click comes long after this call has returned.
    // Dismissing only schedules the bubble's deletion, so the captured copy is still there for
    // openInbox().
    connect(bubble, &PetSpeechBubblePanel::clicked, this, [this, inboxItemId] {
        dismissSpeechBubble();
        openInbox(inboxItemId);
    });
    if (m_windowSystem)
        shapeBubble(m_windowSystem->hasCompositor());
    // Placed before it is shown, so it does not appear elsewhere first and then jump.
    repositionBubbleIfVisible();
    FloatingWindow::prepareToShow(bubble, m_windowSystem, FloatingWindow::Kind::notification);
    bubble->show();
    m_bubbleDismissTimer->start(bubbleDismissMs);
}

void DesktopPetWindowController::repositionBubbleIfVisible() {
    if (!m_bubblePanel)
        return;
    m_bubblePanel->move(PetPlacement::bubbleOrigin(m_panel->geometry(), m_bubblePanel->size(),
                                                   availableAreaOf(m_panel.get())));
}

void DesktopPetWindowController::dismissSpeechBubble() {
    // Stopped even when no bubble is left, so that an old timeout cannot cut short the next one.
    m_bubbleDismissTimer->stop();
    if (!m_bubblePanel)
        return;
    PetSpeechBubblePanel *bubble = m_bubblePanel;
    // Cleared before hiding, so anything that hiding sets off already finds no bubble and a nested
    // call returns early.
    m_bubblePanel = nullptr;
    bubble->hide();
    // It may be the bubble's own click that got us here.
    bubble->deleteLater();
}

void DesktopPetWindowController::showContextMenu(const QPoint &globalPos) {
    if (m_contextMenu)
        m_contextMenu->close();
    auto *menu = new QMenu(m_panel.get());
    // popup() returns while the menu is still open, so the menu lives on the heap and deletes
    // itself on closing.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(u"打开 Inbox"_s, this, [this] { openInbox(std::nullopt); });
    menu->addAction(u"摇一摇铃铛"_s, this, &DesktopPetWindowController::ringBell);
    menu->addAction(u"发送测试通知"_s, this,
                    [this] { m_store->sendTestNotification([](const CLICommandResult &) {}); });
    menu->addSeparator();
    menu->addAction(u"重置桌宠位置"_s, this, &DesktopPetWindowController::resetPosition);
    // Only the setting changes here; taking the window down is left to syncVisibilityAndState().
    menu->addAction(u"隐藏桌宠（仅菜单栏）"_s, this, [this] { m_store->setShowDesktopPet(false); });
    m_contextMenu = menu;
    menu->popup(globalPos);
}
