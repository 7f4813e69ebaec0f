#pragma once

#include "platform/HotKeyGrabber.h"

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <optional>

struct xcb_connection_t;

// Ctrl+Alt+P as an X11 key grab on the root window, read through a native event filter.
// The grab is repeated with Caps Lock and Num Lock added, since X matches modifiers
// exactly; a press counts as ours when its key code and modifiers, those two locks
// ignored, are the grabbed ones.
class XcbHotKeyGrabber final : public HotKeyGrabber, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    // Uses the application's X connection; without one every registration fails.
    explicit XcbHotKeyGrabber(QObject *parent = nullptr);
    ~XcbHotKeyGrabber() override;

    bool registerControlOptionP() override;
    void unregister() override;

    bool isRegistered() const { return m_keycode.has_value(); }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    xcb_connection_t *m_connection = nullptr;
    uint32_t m_root = 0;
    std::optional<uint8_t> m_keycode;
    bool m_filterInstalled = false;
};
