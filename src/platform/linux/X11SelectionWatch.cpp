/*
 * Tracks whether an X selection has an owner and signals when that changes. The constructor asks
 * XFixes for ownership events, takes the present state with queryOwner() and joins the
 * application's native event filters; the filter then keeps m_owned current. If there is no
 * connection or no XFixes, m_connection stays null and no filter is installed.
 */
#include "platform/linux/X11SelectionWatch.h"

#include "platform/linux/X11Connection.h"

#include <QCoreApplication>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>

X11SelectionWatch::X11SelectionWatch(const QByteArray &selection, QObject *parent)
    : QObject(parent) {
    xcb_connection_t *connection = x11::connection();
    if (!connection)
        return;
    // The extension data is cached by xcb and belongs to it, so it is not freed, unlike the
    // replies.
    const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
    if (!xfixes || !xfixes->present)
        return;
    // XFixes answers a client only after it has said which version it speaks.
    std::free(xcb_xfixes_query_version_reply(
        connection, xcb_xfixes_query_version(connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    m_connection = connection;
    m_firstEvent = xfixes->first_event;
    m_selection = x11::atom(connection, selection);
    // The destroy and close events cover an owner that vanishes without giving the selection up.
    xcb_xfixes_select_selection_input(connection, x11::rootWindow(connection), m_selection,
                                      XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
    xcb_flush(connection);
    // Asked after subscribing: an owner change in between still arrives as an event.
    m_owned = queryOwner();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11SelectionWatch::~X11SelectionWatch() {
    if (m_connection && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool X11SelectionWatch::queryOwner() const {
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, m_selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    std::free(reply);
    return owned;
}

bool X11SelectionWatch::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The mask drops the bit that marks a sent event: 0xD7 becomes 0x57, which is 87.
    if ((event->response_type & 0x7f) != m_firstEvent + XCB_XFIXES_SELECTION_NOTIFY)
        return false;
    const auto *notify = reinterpret_cast<const xcb_xfixes_selection_notify_event_t *>(event);
    if (notify->selection != m_selection)
        return false;
    const bool owned = notify->owner != XCB_NONE;
    // A handover from one owner to another keeps the state true and emits nothing.
    if (owned != m_owned) {
        m_owned = owned;
        Q_EMIT ownerChanged(owned);
    }
    // Qt follows the compositor selection too: let the event go on.
    return false;
}
