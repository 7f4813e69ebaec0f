#include "ui/inbox/FloatingInboxWindow.h"

#include "platform/WindowSystem.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/BurrowlyTheme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

namespace {

QPainterPath roundedOutline(const QRectF &bounds) {
    QPainterPath path;
    path.addRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), FloatingInboxWindow::cornerRadius,
                        FloatingInboxWindow::cornerRadius);
    return path;
}

// The 1-point border, drawn over the content so the content's own background never
// covers it.
class FrameStroke : public QWidget {
public:
    explicit FrameStroke(QWidget *parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(BurrowlyTheme::strongBorder(), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(roundedOutline(rect()));
    }
};

} // namespace

FloatingInboxWindow::FloatingInboxWindow(WindowSystem *windowSystem, QWidget *parent)
    : QWidget(parent)
    , m_windowSystem(windowSystem)
    , m_frame(new FrameStroke(this)) {
    setWindowTitle(u"Burrowly Inbox"_s);
    AccessibleRole::set(this, QAccessible::Window);
    setAttribute(Qt::WA_TranslucentBackground);
    resize(windowWidth, windowHeight);
    applyFlags();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Ctrl+W hides the window whatever other modifiers are held; a shortcut matches its
    // modifiers exactly, so every combination gets its own.
    const Qt::KeyboardModifier others[] = {Qt::ShiftModifier, Qt::AltModifier, Qt::MetaModifier};
    for (int combination = 0; combination < 8; ++combination) {
        Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
        for (int i = 0; i < 3; ++i) {
            if (combination & (1 << i))
                modifiers |= others[i];
        }
        auto *shortcut = new QShortcut(QKeySequence(QKeyCombination(modifiers, Qt::Key_W)), this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, &FloatingInboxWindow::closeRequested);
    }
    connect(BurrowlyTheme::notifier(), &BurrowlyThemeNotifier::appearanceChanged, this, [this] {
        update();
        m_frame->update();
    });
    // A compositor that stops while the window is shown would leave its corners black.
    if (m_windowSystem)
        connect(m_windowSystem, &WindowSystem::compositorChanged, this, [this] {
            applyShape();
            update();
        });
}

void FloatingInboxWindow::setContent(QWidget *content) {
    m_content = content;
    content->setParent(this);
    layout()->addWidget(content);
    layout()->setAlignment(content, Qt::AlignTop);
    m_frame->raise();
    applyShape();
}

void FloatingInboxWindow::setTaskbarPresence(bool present) {
    if (present == m_taskbarPresence)
        return;
    m_taskbarPresence = present;
    // Changing window flags takes the native window down; the caller shows it again.
    applyFlags();
}

void FloatingInboxWindow::applyFlags() {
    Qt::WindowFlags flags = Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint;
    flags |= m_taskbarPresence ? Qt::Window : Qt::Tool;
    setWindowFlags(flags);
}

void FloatingInboxWindow::applyShape() {
    const QPainterPath outline = roundedOutline(rect());
    if (m_content)
        m_content->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    // Without a compositor the transparent corners would be black: cut them off instead.
    if (m_windowSystem && !m_windowSystem->hasCompositor())
        setMask(QRegion(outline.toFillPolygon().toPolygon()));
    else
        clearMask();
}

void FloatingInboxWindow::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(BurrowlyTheme::background());
    painter.drawPath(roundedOutline(rect()));
}

void FloatingInboxWindow::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void FloatingInboxWindow::mousePressEvent(QMouseEvent *event) {
    // Presses that no control took land here: the background drags the window. The move
    // is handed to the window manager only once the pointer has travelled with the button
    // down: a click without press time (a touchpad tap) releases before the manager has
    // taken the pointer, and the move it started would then never end.
    if (event->button() == Qt::LeftButton) {
        m_dragStart = event->globalPosition().toPoint();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FloatingInboxWindow::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragStart || !(event->buttons() & Qt::LeftButton)) {
        m_dragStart.reset();
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint travelled = event->globalPosition().toPoint() - *m_dragStart;
    if (travelled.manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragStart.reset();
    if (windowHandle())
        windowHandle()->startSystemMove();
}

void FloatingInboxWindow::mouseReleaseEvent(QMouseEvent *event) {
    m_dragStart.reset();
    QWidget::mouseReleaseEvent(event);
}

void FloatingInboxWindow::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    if (isVisible())
        Q_EMIT moved();
}

void FloatingInboxWindow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_frame->setGeometry(rect());
    applyShape();
}

void FloatingInboxWindow::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    applyShape();
    if (m_windowSystem)
        m_windowSystem->showOnAllDesktops(windowHandle());
}
