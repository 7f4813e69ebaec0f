#include "ui/pet/FloatingWindow.h"

#include "platform/WindowSystem.h"
#include "ui/theme/AccessibleRole.h"

#include <QWidget>
#include <QWindow>

namespace FloatingWindow {

void configure(QWidget *window, const QString &title, Shadow shadow) {
    Qt::WindowFlags flags =
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;
    if (shadow == Shadow::none)
        flags |= Qt::NoDropShadowWindowHint;
    window->setWindowFlags(flags);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Qt shows tool tips only over the active window otherwise, which these never are.
    window->setAttribute(Qt::WA_AlwaysShowToolTips);
    window->setWindowTitle(title);
    // A top-level widget is a "filler" to assistive technology unless told otherwise.
    AccessibleRole::set(window, QAccessible::Window);
}

void prepareToShow(QWidget *window, WindowSystem *windowSystem, Kind kind) {
    if (!windowSystem)
        return;
    window->winId();
    if (kind == Kind::notification)
        windowSystem->prepareNotificationWindow(window->windowHandle());
    else
        windowSystem->prepareAccessoryWindow(window->windowHandle());
}

} // namespace FloatingWindow
