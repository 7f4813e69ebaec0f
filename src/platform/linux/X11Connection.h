#pragma once

#include <QByteArray>

#include <cstdint>

struct xcb_connection_t;

// The application's own X connection and the few look-ups every X11 helper needs.
namespace x11 {

// Null off X11 or without a GUI application.
xcb_connection_t *connection();
uint32_t atom(xcb_connection_t *connection, const QByteArray &name);
uint32_t rootWindow(xcb_connection_t *connection);
// Whether the application's X server is XWayland (it has the XWAYLAND extension); false
// off X11.
bool serverIsXWayland();

} // namespace x11
