#include "platform/linux/X11WindowSystem.h"

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11SelectionWatch.h"

#include <QGuiApplication>
#include <QVariant>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <vector>

namespace {

constexpr uint32_t netWmStateRemove = 0;
constexpr uint32_t netWmStateAdd = 1;
constexpr uint32_t allDesktopsValue = 0xFFFFFFFF;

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

std::vector<xcb_atom_t> atomList(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t property) {
    std::vector<xcb_atom_t> atoms;
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto *values = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    std::free(reply);
    return atoms;
}

// Adds states to the window's own _NET_WM_STATE, keeping the ones Qt puts there (above).
void addNetWmStates(xcb_connection_t *connection, xcb_window_t window, const std::vector<xcb_atom_t> &add) {
    const xcb_atom_t property = x11::atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states = atomList(connection, window, property);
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

// Takes back an attention request, the manager's own included, and the ICCCM urgency
// hint that some managers show the same way.
void withoutAttention(xcb_connection_t *connection, xcb_window_t window) {
    const xcb_atom_t state = x11::atom(connection, "_NET_WM_STATE");
    const xcb_atom_t demandsAttention = x11::atom(connection, "_NET_WM_STATE_DEMANDS_ATTENTION");
    const std::vector<xcb_atom_t> states = atomList(connection, window, state);
    if (std::find(states.begin(), states.end(), demandsAttention) != states.end())
        sendToWindowManager(connection, window, state, {netWmStateRemove, demandsAttention, 0, 1, 0});

    constexpr uint32_t urgencyHint = 1u << 8;
    xcb_get_property_reply_t *hints = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
        nullptr);
    if (hints && hints->format == 32 && xcb_get_property_value_length(hints) >= 4) {
        auto *values = static_cast<uint32_t *>(xcb_get_property_value(hints));
        if (values[0] & urgencyHint) {
            values[0] &= ~urgencyHint;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                                XCB_ATOM_WM_HINTS, 32, uint32_t(xcb_get_property_value_length(hints) / 4),
                                values);
        }
    }
    std::free(hints);
}

} // namespace

X11WindowSystem::X11WindowSystem(QObject *parent)
    : WindowSystem(parent)
    , m_compositor(new X11SelectionWatch("_NET_WM_CM_S0", this)) {
    connect(m_compositor, &X11SelectionWatch::ownerChanged, this, &WindowSystem::compositorChanged);
    if (xcb_connection_t *connection = x11::connection(); connection && QCoreApplication::instance()) {
        m_netWmState = x11::atom(connection, "_NET_WM_STATE");
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filtering = true;
    }
}

X11WindowSystem::~X11WindowSystem() {
    if (m_filtering && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11WindowSystem::follow(QWindow *window, unsigned hints) {
    const auto id = uint32_t(window->winId());
    const bool known = m_followed.contains(id);
    m_followed[id] |= hints;
    if (!known)
        // A new native window may later get the same id.
        connect(window, &QObject::destroyed, this, [this, id] { m_followed.remove(id); });
}

void X11WindowSystem::showOnAllDesktops(QWindow *window) {
    xcb_connection_t *connection = x11::connection();
    if (!connection || !window)
        return;
    const auto id = xcb_window_t(window->winId());
    // A manager reads the property when it takes the window on; one that does not (KWin)
    // gets the request again once the window is mapped.
    const xcb_atom_t desktop = x11::atom(connection, "_NET_WM_DESKTOP");
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1,
                        &allDesktopsValue);
    sendToWindowManager(connection, id, desktop, {allDesktopsValue, 1, 0, 0, 0});
    follow(window, allDesktops);
    xcb_flush(connection);
}

void X11WindowSystem::prepareAccessoryWindow(QWindow *window) {
    xcb_connection_t *connection = x11::connection();
    if (!connection || !window)
        return;
    showOnAllDesktops(window);
    const auto id = xcb_window_t(window->winId());
    follow(window, neverDemandsAttention);
    addNetWmStates(connection, id,
                   {x11::atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                    x11::atom(connection, "_NET_WM_STATE_SKIP_PAGER")});
    withoutWindowManagerFunctions(connection, id);
    xcb_flush(connection);
}

void X11WindowSystem::prepareNotificationWindow(QWindow *window) {
    xcb_connection_t *connection = x11::connection();
    if (!connection || !window)
        return;
    // Qt writes the type from the window flags (a tool window is a utility window) and
    // rewrites it when the flags change; this property makes it put a notification first.
    constexpr int qtNotificationType = 0x800;
    window->setProperty("_q_xcb_wm_window_type", qtNotificationType);
    prepareAccessoryWindow(window);
    // A utility window is hidden by KWin while its application is not the active one,
    // and the companion rarely is; a notification stays. Managers that do not know the
    // type take the next one.
    const auto id = xcb_window_t(window->winId());
    const std::array<xcb_atom_t, 2> types{x11::atom(connection, "_NET_WM_WINDOW_TYPE_NOTIFICATION"),
                                          x11::atom(connection, "_NET_WM_WINDOW_TYPE_UTILITY")};
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, x11::atom(connection, "_NET_WM_WINDOW_TYPE"),
                        XCB_ATOM_ATOM, 32, uint32_t(types.size()), types.data());
    xcb_flush(connection);
}

bool X11WindowSystem::hasCompositor() const {
    // Off X11 the platform composites (Wayland) or nothing is seen (offscreen).
    return !m_compositor->isWatching() || m_compositor->hasOwner();
}

bool X11WindowSystem::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t" || m_followed.isEmpty())
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (const auto it = m_followed.constFind(map->window); it != m_followed.constEnd())
            windowMapped(map->window, *it);
        break;
    }
    case XCB_PROPERTY_NOTIFY: {
        // The manager marks a window it did not activate as demanding attention.
        const auto *change = reinterpret_cast<const xcb_property_notify_event_t *>(event);
        const auto it = m_followed.constFind(change->window);
        if (it == m_followed.constEnd() || !(*it & neverDemandsAttention))
            break;
        xcb_connection_t *connection = x11::connection();
        if (change->atom == m_netWmState || change->atom == XCB_ATOM_WM_HINTS) {
            withoutAttention(connection, change->window);
            xcb_flush(connection);
        }
        break;
    }
    default:
        break;
    }
    // Qt follows these windows too.
    return false;
}

void X11WindowSystem::windowMapped(uint32_t window, unsigned hints) {
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return;
    if (hints & allDesktops)
        sendToWindowManager(connection, window, x11::atom(connection, "_NET_WM_DESKTOP"),
                            {allDesktopsValue, 1, 0, 0, 0});
    if (hints & neverDemandsAttention)
        withoutAttention(connection, window);
    xcb_flush(connection);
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
