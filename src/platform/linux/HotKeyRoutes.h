#pragma once

#include "platform/HotKeyGrabber.h"

#include <QList>
#include <QProcessEnvironment>

#include <memory>

// Where Ctrl+Alt+P can be global, tried in order until one takes it. An X11 grab is global
// only on a real X server: inside a Wayland session the compositor hands keys to XWayland
// only while one of its windows has focus, so there KDE's shortcut service or the desktop
// portal's GlobalShortcuts is asked instead, and on a GNOME without that portal a custom
// shortcut of GNOME's own that runs the companion.
enum class HotKeyRoute { x11Grab, kdeGlobalAccel, shortcutsPortal, gnomeCustomKeybinding };

struct HotKeySession {
    bool x11 = false;            // the interface runs on an X server (XWayland included)
    bool waylandSession = false; // that server is XWayland, or the session says it is Wayland
    bool gnome = false;          // XDG_CURRENT_DESKTOP names GNOME

    // From the environment (XDG_SESSION_TYPE, WAYLAND_DISPLAY) and, when the interface runs
    // on X, the server's XWAYLAND extension.
    static HotKeySession detect(bool x11, const QProcessEnvironment &environment);
};

QList<HotKeyRoute> hotKeyRoutes(const HotKeySession &session);

// One grabber that registers through the first route that takes the shortcut and triggers
// when that route does.
std::unique_ptr<HotKeyGrabber> makeHotKeyGrabber(const QList<HotKeyRoute> &routes);
