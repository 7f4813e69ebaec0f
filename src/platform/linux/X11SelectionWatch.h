#pragma once

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QObject>

#include <cstdint>

struct xcb_connection_t;

// Follows who owns one X selection, such as _NET_WM_CM_S0 (a compositor runs) or
// _NET_SYSTEM_TRAY_S0 (an XEmbed tray runs), through the XFixes selection events, so a
// manager that starts or goes away is seen at once rather than at the next poll. Without
// an X connection (another platform, no display) it reports no owner and never changes.
class X11SelectionWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11SelectionWatch(const QByteArray &selection, QObject *parent = nullptr);
    ~X11SelectionWatch() override;

    bool isWatching() const { return m_connection != nullptr; }
    bool hasOwner() const { return m_owned; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    void ownerChanged(bool owned);

private:
    bool queryOwner() const;

    xcb_connection_t *m_connection = nullptr;
    uint32_t m_selection = 0;
    uint8_t m_firstEvent = 0;
    bool m_owned = false;
};
