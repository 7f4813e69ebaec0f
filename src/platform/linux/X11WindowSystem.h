#pragma once

#include "platform/WindowSystem.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <cstdint>

class X11SelectionWatch;

// The floating windows' hints on an X11 window manager (EWMH). Some hints only count once
// the manager has taken the window on: KWin ignores the "every desktop" request while
// the window is unmapped, and marks a window it did not activate as demanding attention.
// So besides writing the hints before the window is mapped, this follows the windows'
// map and state changes and says it again each time the window appears.
class X11WindowSystem final : public WindowSystem, public QAbstractNativeEventFilter {
    Q_OBJECT

public:
    explicit X11WindowSystem(QObject *parent = nullptr);
    ~X11WindowSystem() override;

    void showOnAllDesktops(QWindow *window) override;
    void prepareAccessoryWindow(QWindow *window) override;
    void prepareNotificationWindow(QWindow *window) override;
    bool hasCompositor() const override;
    // True on X (XWayland included), false where the interface runs on native Wayland.
    bool reportsWindowPositions() const override;
    // False on XWayland (or any X server inside a Wayland session).
    bool popupsTakeKeyboard() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

private:
    enum Hint : unsigned { allDesktops = 1, neverDemandsAttention = 2 };
    void follow(QWindow *window, unsigned hints);
    void windowMapped(uint32_t window, unsigned hints);

    X11SelectionWatch *m_compositor;
    // The native windows whose hints are said again after mapping, by what they need.
    QHash<uint32_t, unsigned> m_followed;
    uint32_t m_netWmState = 0;
    bool m_filtering = false;
};
