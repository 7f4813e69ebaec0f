#include "platform/linux/DisplayProbe.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QLibraryInfo>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace DisplayProbe {

namespace {

bool isWayland(const QByteArray &platform) {
    return platform == "wayland" || platform.startsWith("wayland-");
}

// libxcb is opened here, when an interactive mode looks for a display, rather than linked:
// the modes without interface then load neither it nor the X libraries it brings along.
bool canConnectX11() {
    if (qgetenv("DISPLAY").isEmpty())
        return false;
    QLibrary xcb(QStringLiteral("xcb"), 1);
    const auto connect = reinterpret_cast<decltype(&xcb_connect)>(xcb.resolve("xcb_connect"));
    const auto hasError =
        reinterpret_cast<decltype(&xcb_connection_has_error)>(xcb.resolve("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(xcb.resolve("xcb_disconnect"));
    if (!connect || !hasError || !disconnect)
        return false;
    xcb_connection_t *connection = connect(nullptr, nullptr);
    const bool ok = connection && hasError(connection) == 0;
    if (connection)
        disconnect(connection);
    return ok;
}

// The socket libwayland-client would use: WAYLAND_DISPLAY as an absolute path, or that
// name (wayland-0 by default) inside XDG_RUNTIME_DIR.
QByteArray waylandSocketPath() {
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    if (name.startsWith('/'))
        return name;
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        return {};
    return runtime + '/' + name;
}

bool canConnectWayland() {
    const QByteArray path = waylandSocketPath();
    sockaddr_un address{};
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
    ::close(fd);
    return ok;
}

bool pluginFileExists(const QByteArray &platform) {
    // The generic Wayland plugin file is libqwayland-generic.so; any of them will do for
    // "wayland", and the named one for a variant such as wayland-egl.
    const QString pattern = platform == "wayland"
                                ? QStringLiteral("libqwayland-*.so")
                                : QStringLiteral("libq%1.so").arg(QString::fromLatin1(platform));
    for (const QByteArray &dir : platformPluginDirectories()) {
        const QDir platforms(QString::fromLocal8Bit(dir) + QStringLiteral("/platforms"));
        if (!platforms.entryList({pattern}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

} // namespace

QByteArrayList platformPluginDirectories() {
    QByteArrayList dirs;
    for (const QByteArray &dir : qgetenv("QT_PLUGIN_PATH").split(':'))
        if (!dir.isEmpty())
            dirs << dir;
    dirs << QLibraryInfo::path(QLibraryInfo::PluginsPath).toLocal8Bit();
    return dirs;
}

std::optional<QByteArray> choosePlatform(const QByteArray &requested, const Checks &checks) {
    // A choice may carry plugin options after a colon ("xcb:nograb"); they go to Qt as given.
    const auto pluginOf = [](const QByteArray &choice) {
        const qsizetype colon = choice.indexOf(':');
        return colon < 0 ? choice : choice.first(colon);
    };
    const auto usable = [&](const QByteArray &choice) {
        const QByteArray platform = pluginOf(choice);
        if (platform.isEmpty() || !checks.pluginInstalled(platform))
            return false;
        if (platform == "xcb")
            return checks.x11Display();
        if (isWayland(platform))
            return checks.waylandSocket();
        return true;
    };
    for (const QByteArray &choice : requested.split(';')) {
        const QByteArray platform = choice.trimmed();
        // Some sessions ask every Qt program for Wayland. On native Wayland no client may
        // place its windows, keep them above, read their positions or have them dragged by
        // itself, which the pet and the floating window need: XWayland is taken while it runs.
        if (isWayland(pluginOf(platform)) && usable("xcb"))
            return QByteArray("xcb");
        if (usable(platform))
            return platform;
    }
    for (const char *platform : {"xcb", "wayland"})
        if (usable(platform))
            return platform;
    return std::nullopt;
}

std::optional<QByteArray> usablePlatform() {
    return choosePlatform(qgetenv("QT_QPA_PLATFORM"), {canConnectX11, canConnectWayland, pluginFileExists});
}

} // namespace DisplayProbe
