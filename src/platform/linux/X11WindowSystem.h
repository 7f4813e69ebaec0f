#pragma once

#include "platform/WindowSystem.h"

class X11SelectionWatch;

// WindowSystem on X11 through the EWMH and Motif hints: _NET_WM_DESKTOP 0xFFFFFFFF for
// every desktop, _NET_WM_STATE_SKIP_TASKBAR and _SKIP_PAGER, _MOTIF_WM_HINTS without the
// move and resize functions, and the _NET_WM_CM_S0 selection owner for a running
// compositor. Off X11 (Qt on Wayland or offscreen) windows stay where the compositor puts
// them and translucency is taken as available. Make it after the application object.
class X11WindowSystem final : public WindowSystem {
    Q_OBJECT

public:
    explicit X11WindowSystem(QObject *parent = nullptr);

    void showOnAllDesktops(QWindow *window) override;
    void prepareAccessoryWindow(QWindow *window) override;
    bool hasCompositor() const override;
    // True on X (XWayland included), false where the interface runs on native Wayland.
    bool reportsWindowPositions() const override;
    // False on XWayland (or any X server inside a Wayland session).
    bool popupsTakeKeyboard() const override;

private:
    X11SelectionWatch *m_compositor;
};
