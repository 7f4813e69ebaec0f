/*
 * Judges from environment variables whether a display is reachable, and makes a trial connection
 * only for X11; for Wayland a non-empty WAYLAND_DISPLAY is enough.
 */
#include "platform/DisplayProbe.h"

#include <QByteArray>
#include <QtGlobal>

#include <xcb/xcb.h>

namespace DisplayProbe {

bool canOpenDisplay() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    // offscreen and minimal need no display server at all.
    if (platform.startsWith("offscreen") || platform.startsWith("minimal"))
        return true;
    if (platform.startsWith("wayland"))
        return !qgetenv("WAYLAND_DISPLAY").isEmpty();
    if (!platform.startsWith("xcb") && !qgetenv("WAYLAND_DISPLAY").isEmpty())
        return true;
    if (qgetenv("DISPLAY").isEmpty())
        return false;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect() reports failure through an error state on a non-null connection, which still
    // has to be disconnected.
    const bool ok = connection && xcb_connection_has_error(connection) == 0;
    if (connection)
        xcb_disconnect(connection);
    return ok;
}

} // namespace DisplayProbe
