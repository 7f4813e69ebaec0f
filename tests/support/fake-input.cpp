// Real input for tests in a KWin session: a Wayland client of KWin's fake-input
// interface, which KWin routes like a user's keyboard and pointer (focus, global
// shortcuts, XWayland). KWin offers the interface only to a program whose desktop file
// declares it (X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input).
//
//   burrowly-fake-input STEP...   with STEP one of
//     press CODE | release CODE   an evdev key code (29 left Ctrl, 56 left Alt, 25 P, 1 Esc)
//     move X Y                    the pointer to a point of the screen
//     click                       the left button, pressed and released
//     pause MS                    lets the compositor handle what came before
// Exit status 0 when every step was sent and handled, 2 when KWin does not offer the
// interface to this program, 1 on any other failure.
#include "fake-input-client-protocol.h"

#include <wayland-client.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

struct Globals {
    org_kde_kwin_fake_input *fakeInput = nullptr;
};

void announced(void *data, wl_registry *registry, uint32_t name, const char *interface, uint32_t version) {
    auto *globals = static_cast<Globals *>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        // Absolute moves came in version 3, keys in 4.
        const uint32_t wanted = version < 4 ? version : 4;
        globals->fakeInput = static_cast<org_kde_kwin_fake_input *>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, wanted));
    }
}

void withdrawn(void *, wl_registry *, uint32_t) {}

const wl_registry_listener registryListener{announced, withdrawn};

constexpr uint32_t leftButton = 0x110;

} // namespace

int main(int argc, char *argv[]) {
    wl_display *display = wl_display_connect(nullptr);
    if (!display) {
        std::fputs("burrowly-fake-input: no Wayland display\n", stderr);
        return 1;
    }
    Globals globals;
    wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.fakeInput) {
        std::fputs("burrowly-fake-input: the compositor does not offer org_kde_kwin_fake_input here\n",
                   stderr);
        wl_display_disconnect(display);
        return 2;
    }
    org_kde_kwin_fake_input_authenticate(globals.fakeInput, "Burrowly tests", "drives the desktop in tests");

    bool ok = true;
    for (int i = 1; i < argc && ok; ++i) {
        const std::string step = argv[i];
        const auto number = [&](int offset) { return i + offset < argc ? std::atoi(argv[i + offset]) : -1; };
        if ((step == "press" || step == "release") && number(1) >= 0) {
            org_kde_kwin_fake_input_keyboard_key(globals.fakeInput, uint32_t(number(1)),
                                                 step == "press" ? 1 : 0);
            i += 1;
        } else if (step == "move" && number(1) >= 0 && number(2) >= 0) {
            org_kde_kwin_fake_input_pointer_motion_absolute(globals.fakeInput, wl_fixed_from_int(number(1)),
                                                            wl_fixed_from_int(number(2)));
            i += 2;
        } else if (step == "click") {
            org_kde_kwin_fake_input_button(globals.fakeInput, leftButton, 1);
            wl_display_roundtrip(display);
            org_kde_kwin_fake_input_button(globals.fakeInput, leftButton, 0);
        } else if (step == "pause" && number(1) >= 0) {
            wl_display_roundtrip(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(number(1)));
            i += 1;
        } else {
            std::fprintf(stderr, "burrowly-fake-input: cannot read step %s\n", step.c_str());
            ok = false;
        }
        if (ok)
            ok = wl_display_roundtrip(display) >= 0;
    }
    org_kde_kwin_fake_input_destroy(globals.fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return ok ? 0 : 1;
}
