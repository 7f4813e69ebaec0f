#include "ui/inbox/InboxWindowController.h"

#include "platform/WindowSystem.h"
#include "store/InboxStoreBridge.h"
#include "store/Preferences.h"
#include "ui/inbox/FloatingInboxWindow.h"
#include "ui/inbox/InboxPopoverViewController.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {

// The screen under the pointer, else the primary one, else the first.
QScreen *activeScreen() {
    if (QScreen *screen = QGuiApplication::screenAt(QCursor::pos()))
        return screen;
    if (QScreen *screen = QGuiApplication::primaryScreen())
        return screen;
    const QList<QScreen *> screens = QGuiApplication::screens();
    return screens.isEmpty() ? nullptr : screens.first();
}

} // namespace

InboxWindowController::InboxWindowController(InboxStoreBridge *store, WindowSystem *windowSystem,
                                             QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_windowSystem(windowSystem)
    , m_window(new FloatingInboxWindow(windowSystem))
    , m_viewController(new InboxPopoverViewController(store, true)) {
    m_window->setContent(m_viewController);
    connect(m_viewController, &InboxPopoverViewController::requestClose, this, &InboxWindowController::hide);
    connect(m_window, &FloatingInboxWindow::closeRequested, this, &InboxWindowController::hide);
    connect(m_window, &FloatingInboxWindow::moved, this, &InboxWindowController::savePosition);
    m_window->installEventFilter(this);

    if (const std::optional<QPointF> stored = m_store->preferences().position(windowXKey, windowYKey)) {
        m_window->move(stored->toPoint());
        clampToCurrentScreen();
    } else if (QScreen *screen = activeScreen()) {
        m_window->move(firstTopLeft(m_window->size(), screen->availableGeometry()));
    }
}

InboxWindowController::~InboxWindowController() {
    delete m_window;
}

bool InboxWindowController::isVisible() const {
    return m_window->isVisible();
}

void InboxWindowController::show(const std::optional<QString> &itemId) {
    if (itemId)
        m_viewController->openItem(*itemId);
    clampToCurrentScreen();
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // A window re-created for the taskbar and shown again at once can still be the focus
    // window of the window system layer, which then reports no activation when the window
    // manager focuses it again, and the widgets never learn that their window is active:
    // keys reach the window but no control, and Tab goes nowhere. Tell them.
    if (QWindow *handle = m_window->windowHandle();
        handle && handle == QGuiApplication::focusWindow() && !m_window->isActiveWindow())
        QApplication::setActiveWindow(m_window);
    m_viewController->focusForShow(m_focusBeforeHiding);
}

bool InboxWindowController::eventFilter(QObject *watched, QEvent *event) {
    // A window re-created for the taskbar is activated only once the window manager has
    // mapped it, after show() set the focus: the focus must be there when it is.
    if (watched == m_window && event->type() == QEvent::WindowActivate) {
        QWidget *focused = QApplication::focusWidget();
        if (!focused || !m_window->isAncestorOf(focused))
            m_viewController->focusForShow(m_focusBeforeHiding);
    }
    return QObject::eventFilter(watched, event);
}

void InboxWindowController::hide() {
    savePosition();
    m_window->hide();
}

void InboxWindowController::toggle(const std::optional<QString> &itemId) {
    if (isVisible() && !itemId)
        hide();
    else
        show(itemId);
}

void InboxWindowController::setTaskbarPresence(bool present) {
    // Re-creating the window for the taskbar drops its focus widget; the shell shows it
    // again right after, and the focus goes back there.
    if (QWidget *focused = m_window->focusWidget())
        m_focusBeforeHiding = focused;
    m_window->setTaskbarPresence(present);
}

QPoint InboxWindowController::clampedTopLeft(const QPoint &topLeft, const QSize &size,
                                             const QRect &available) {
    // The margin applied last wins. With y growing downwards the top margin comes last.
    int x = qMax(topLeft.x(), available.left() + screenMargin);
    x = qMin(x, available.left() + available.width() - size.width() - screenMargin);
    int y = qMin(topLeft.y(), available.top() + available.height() - size.height() - screenMargin);
    y = qMax(y, available.top() + screenMargin);
    return {x, y};
}

QPoint InboxWindowController::firstTopLeft(const QSize &size, const QRect &available) {
    return {available.left() + available.width() - size.width() - firstPlacementRight,
            available.top() + firstPlacementTop};
}

void InboxWindowController::clampToCurrentScreen() {
    const QRect frame(m_window->pos(), m_window->size());
    QScreen *screen = QGuiApplication::screenAt(frame.center());
    if (!screen)
        screen = activeScreen();
    if (!screen)
        return;
    m_window->move(clampedTopLeft(frame.topLeft(), frame.size(), screen->availableGeometry()));
}

void InboxWindowController::savePosition() {
    if (m_windowSystem && !m_windowSystem->reportsWindowPositions())
        return;
    Preferences &preferences = m_store->preferences();
    preferences.setValue(windowXKey, double(m_window->x()));
    preferences.setValue(windowYKey, double(m_window->y()));
}
