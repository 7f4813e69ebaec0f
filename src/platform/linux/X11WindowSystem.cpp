#include "platform/linux/X11WindowSystem.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11SelectionWatch.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t netWmStateAdd = 1;

// Asks the window manager for a change to a mapped window; it ignores the message for a
// window it does not manage, whose properties it reads when it is mapped.
void sendToWindowManager(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                         const std::array<uint32_t, 5> &data) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        message.data.data32[i] = data[i];
    xcb_send_event(connection, 0, x11::rootWindow(connection),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

// Adds states to the window's own _NET_WM_STATE, keeping the ones Qt puts there (above).
void addNetWmStates(xcb_connection_t *connection, xcb_window_t window, const std::vector<xcb_atom_t> &add) {
    const xcb_atom_t property = x11::atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        states.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    for (xcb_atom_t state : add) {
        if (std::find(states.begin(), states.end(), state) == states.end())
            states.push_back(state);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, property, XCB_ATOM_ATOM, 32,
                        uint32_t(states.size()), states.data());
    sendToWindowManager(connection, window, property,
                        {netWmStateAdd, add.at(0), add.size() > 1 ? add.at(1) : 0, 1, 0});
}

// No decorations and, of the functions, nothing: the window manager offers no move,
// resize, minimise or maximise (openbox's Alt+drag included). The application moves the
// window itself and keeps track of where it is.
void withoutWindowManagerFunctions(xcb_connection_t *connection, xcb_window_t window) {
    constexpr uint32_t functionsFlag = 1;
    constexpr uint32_t decorationsFlag = 2;
    const std::array<uint32_t, 5> hints{functionsFlag | decorationsFlag, 0, 0, 0, 0};
    const xcb_atom_t motif = x11::atom(connection, "_MOTIF_WM_HINTS");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, motif, motif, 32, uint32_t(hints.size()),
                        hints.data());
}

} // namespace

X11WindowSystem::X11WindowSystem(QObject *parent)
    : WindowSystem(parent)
    , m_compositor(new X11SelectionWatch("_NET_WM_CM_S0", this)) {
    connect(m_compositor, &X11SelectionWatch::ownerChanged, this, &WindowSystem::compositorChanged);
}

void X11WindowSystem::showOnAllDesktops(QWindow *window) {
    xcb_connection_t *connection = x11::connection();
    if (!connection || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    // Before mapping the hint is read by the window manager; after mapping the manager
    // only listens to a client message, so send both.
    const uint32_t allDesktops = 0xFFFFFFFF;
    const xcb_atom_t desktop = x11::atom(connection, "_NET_WM_DESKTOP");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktops);
    sendToWindowManager(connection, id, desktop, {allDesktops, 1, 0, 0, 0});
    xcb_flush(connection);
}

void X11WindowSystem::prepareAccessoryWindow(QWindow *window) {
    xcb_connection_t *connection = x11::connection();
    if (!connection || !window)
        return;
    showOnAllDesktops(window);
    const auto id = xcb_window_t(window->winId());
    addNetWmStates(connection, id,
                   {x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                    x11::atom(connection, "_NET_WM_STATE_SKIP_PAGER")});
    withoutWindowManagerFunctions(connection, id);
    xcb_flush(connection);
}

bool X11WindowSystem::hasCompositor() const {
    // Off X11 the platform composites (Wayland) or nothing is seen (offscreen).
    return !m_compositor->isWatching() || m_compositor->hasOwner();
}

bool X11WindowSystem::reportsWindowPositions() const {
    return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool X11WindowSystem::popupsTakeKeyboard() const {
    // Xwayland announces itself by its extension only from version 23; an older one is
    // known by the session it runs in.
    static const bool xwayland = x11::serverIsXWayland() || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
                                 qgetenv("XDG_SESSION_TYPE") == "wayland";
    return !xwayland;
}
