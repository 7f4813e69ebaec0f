#pragma once

#include "platform/HotKeyGrabber.h"

// A shortcut the test presses itself; registration answers as told.
class StandInHotKey final : public HotKeyGrabber {
public:
    bool grantRegistration = true;
    int registrations = 0;
    bool registered = false;

    bool registerControlOptionP() override {
        ++registrations;
        registered = grantRegistration;
        return registered;
    }
    void unregister() override { registered = false; }

    void press() {
        if (registered)
            Q_EMIT triggered();
    }
};
