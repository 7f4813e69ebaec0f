#pragma once

#include <QString>

class QWidget;
class WindowSystem;

// The pet and its bubble are small borderless windows that float above the others, sit
// on every desktop, stay out of the taskbar and the window switcher, and never take the
// keyboard focus from the window the user is typing in.
namespace FloatingWindow {

// Window flags, attributes and title; call before the window is first shown.
void configure(QWidget *window, const QString &title);
// Every desktop, again before each show: a window manager drops the hint when the window
// is withdrawn. Without a window system (tests) nothing happens.
void prepareToShow(QWidget *window, WindowSystem *windowSystem);

} // namespace FloatingWindow
