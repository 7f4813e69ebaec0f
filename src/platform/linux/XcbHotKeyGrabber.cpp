/*
 * Claims one key combination on the X root window and turns its presses into a queued triggered
 * signal. registerControlOptionP() finds the key code for P, requests four grabs and keeps them
 * only if the server grants them all. m_keycode is set at that point and reset by unregister();
 * the event filter ignores everything while it is empty. The filter itself is installed at the
 * first success and stays until destruction, so registering again does not install it twice.
 */
#include "platform/linux/XcbHotKeyGrabber.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>

namespace {

constexpr xcb_keysym_t keysymP = 0x0070; // XK_p
constexpr uint16_t shortcutModifiers = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr uint16_t lockModifiers = XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2; // Caps Lock, Num Lock
// The state of a key event also carries pressed mouse buttons; this mask drops them before the
// comparison.
constexpr uint16_t keyboardModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_CONTROL |
                                       XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3 | XCB_MOD_MASK_4 |
                                       XCB_MOD_MASK_5;
// Grabbing, rolling back and releasing all walk this one list, so they cannot disagree about which
// variants exist.
constexpr std::array<uint16_t, 4> grabbedVariants{shortcutModifiers, shortcutModifiers | XCB_MOD_MASK_LOCK,
                                                  shortcutModifiers | XCB_MOD_MASK_2,
                                                  shortcutModifiers | XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};

} // namespace

XcbHotKeyGrabber::XcbHotKeyGrabber(QObject *parent)
    : HotKeyGrabber(parent) {
    // The interface is null without an application or on another platform plugin; the connection
    // then stays null and registration fails.
    if (auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        m_connection = x11->connection();
        if (m_connection)
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
}

XcbHotKeyGrabber::~XcbHotKeyGrabber() {
    unregister();
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

bool XcbHotKeyGrabber::registerControlOptionP() {
    // Starts from nothing, so a second call does not stack grabs and a failure below leaves the
    // object unregistered.
    unregister();
    if (!m_connection || m_root == 0)
        return false;

    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
    if (!symbols)
        return false;
    xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, keysymP);
    xcb_key_symbols_free(symbols);
    // The list ends with XCB_NO_SYMBOL, so that value in first place means no key produces P. The
    // caller owns the list and frees it.
    if (!codes || codes[0] == XCB_NO_SYMBOL) {
        std::free(codes);
        return false;
    }
    const uint8_t keycode = codes[0];
    std::free(codes);

    // All four requests go out before the first answer is awaited, which saves a round trip for
    // each. The checking loop does not stop at a refusal, so every error is collected and freed.
    std::array<xcb_void_cookie_t, grabbedVariants.size()> cookies{};
    for (size_t i = 0; i < grabbedVariants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(m_connection, 1, m_root, grabbedVariants[i], keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool granted = true;
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
            granted = false;
            std::free(error);
        }
    }
    if (!granted) {
        // Another client holds one of the variants: keep none, so that client keeps it all.
        for (const uint16_t modifiers : grabbedVariants)
            xcb_ungrab_key(m_connection, keycode, m_root, modifiers);
        // The releases above are unchecked and would otherwise wait in the output buffer.
        xcb_flush(m_connection);
        return false;
    }
    m_keycode = keycode;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    return true;
}

// Waits until the server has released the keys, so that whoever grabs them next, on
// another connection, finds them free.
void XcbHotKeyGrabber::unregister() {
    if (!m_keycode || !m_connection)
        return;
    xcb_void_cookie_t last{};
    for (const uint16_t modifiers : grabbedVariants)
        last = xcb_ungrab_key_checked(m_connection, *m_keycode, m_root, modifiers);
    // The server handles requests in order, so the answer to the last release shows that the
    // earlier ones are done too.
    std::free(xcb_request_check(m_connection, last));
    m_keycode.reset();
}

bool XcbHotKeyGrabber::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) {
    if (!m_keycode || eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // Releases of the grabbed key arrive too; only a press triggers.
    if ((event->response_type & ~0x80) != XCB_KEY_PRESS)
        return false;
    const auto *press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // With Num Lock on, Ctrl+Alt gives 4 + 8 + 16 = 28; removing the lock bit leaves 12, a match.
    // Shift adds 1, and 13 does not match.
    const uint16_t modifiers = press->state & keyboardModifiers & ~lockModifiers;
    if (press->detail != *m_keycode || modifiers != shortcutModifiers)
        return false;
    // Queued, so slots run after this filter has returned; returning true keeps the event from
    // going any further.
    QMetaObject::invokeMethod(this, &HotKeyGrabber::triggered, Qt::QueuedConnection);
    return true;
}
