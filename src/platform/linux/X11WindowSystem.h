#pragma once

#include "platform/WindowSystem.h"

// WindowSystem on X11 through the EWMH hints: _NET_WM_DESKTOP 0xFFFFFFFF for every
// desktop, and the _NET_WM_CM_Sn selection owner for a running compositor. Off X11 (Qt on
// Wayland or offscreen) windows stay where the compositor puts them and translucency is
// taken as available.
class X11WindowSystem final : public WindowSystem {
public:
    void showOnAllDesktops(QWindow *window) override;
    bool hasCompositor() const override;
};
