#pragma once

#include <QString>

class QWidget;
class WindowSystem;

// The pet and its bubble are small borderless windows that float above the others, sit
// on every desktop, stay out of the taskbar and the window switcher, and never take the
// keyboard focus from the window the user is typing in.
namespace FloatingWindow {

// The pet draws its own shadow; the bubble leaves it to the window system, where it
// draws one.
enum class Shadow { none, windowSystem };

// Window flags, attributes and title; call before the window is first shown.
void configure(QWidget *window, const QString &title, Shadow shadow);
// Every desktop, again before each show: a window manager drops the hint when the window
// is withdrawn. Without a window system (tests) nothing happens.
void prepareToShow(QWidget *window, WindowSystem *windowSystem);

} // namespace FloatingWindow
