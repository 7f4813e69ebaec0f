#pragma once

#include <QByteArray>
#include <QByteArrayList>

#include <functional>
#include <optional>

// Which Qt platform plugin the interface can start on, decided before any QGuiApplication
// exists: Qt aborts the process when the plugin it picks cannot connect, and the notifier
// child must keep serving its protocol without an interface instead. The answer is then
// handed to Qt explicitly, so Qt never picks another platform on its own.
namespace DisplayProbe {

// What the rule needs to know about the machine; each check really connects or looks.
struct Checks {
    std::function<bool()> x11Display;    // DISPLAY answers an xcb connection
    std::function<bool()> waylandSocket; // the compositor's socket accepts a connection
    std::function<bool(const QByteArray &platform)> pluginInstalled;
};

// requested is QT_QPA_PLATFORM: a ';'-separated list of the user's choices, tried in order,
// except that a Wayland choice yields to X11 (XWayland) while an X display works. Without a
// usable choice, X11 comes first, then Wayland.
std::optional<QByteArray> choosePlatform(const QByteArray &requested, const Checks &checks);

// The same rule over the real environment and the installed plugins.
std::optional<QByteArray> usablePlatform();

QByteArrayList platformPluginDirectories();

} // namespace DisplayProbe
