#pragma once

#include <QString>

class QWidget;
class WindowSystem;

// The pet and its bubble are small borderless windows that float above the others, sit
// on every desktop, stay out of the taskbar, the pager and the window switcher, are not
// moved by the window manager, never take the keyboard focus from the window the user is
// typing in, and show their tool tips although they are never the active window.
namespace FloatingWindow {

// The pet draws its own shadow; the bubble leaves it to the window system, where it
// draws one.
enum class Shadow { none, windowSystem };

// Window flags, attributes and title; call before the window is first shown.
void configure(QWidget *window, const QString &title, Shadow shadow);
// The pet is a quiet accessory; the bubble speaks up, so it shows over whatever
// application is active.
enum class Kind { accessory, notification };

// The window manager's hints, again before each show: a window manager drops them when
// the window is withdrawn. Without a window system (tests) nothing happens.
void prepareToShow(QWidget *window, WindowSystem *windowSystem, Kind kind = Kind::accessory);

} // namespace FloatingWindow
