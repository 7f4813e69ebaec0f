/*
 * Wraps the XCB calls that the X11 helpers share, working on the connection Qt already holds. The
 * look-ups that take a connection need a non-null one, so callers test connection() first.
 */
#include "platform/linux/X11Connection.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>

namespace x11 {

xcb_connection_t *connection() {
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's answer. A name not yet known is created, as only_if_exists is 0;
// XCB_ATOM_NONE means the request failed.
uint32_t atom(xcb_connection_t *connection, const QByteArray &name) {
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(name.size()), name.constData()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

uint32_t rootWindow(xcb_connection_t *connection) {
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
}

bool serverIsXWayland() {
    xcb_connection_t *x11 = connection();
    if (!x11)
        return false;
    static const char name[] = "XWAYLAND";
    // The length leaves out the terminating null: 9 - 1 = 8 letters.
    xcb_query_extension_reply_t *reply =
        xcb_query_extension_reply(x11, xcb_query_extension(x11, sizeof name - 1, name), nullptr);
    const bool present = reply && reply->present;
    std::free(reply);
    return present;
}

} // namespace x11
