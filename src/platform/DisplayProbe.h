#pragma once

// Whether a graphical session can be opened, decided before any QGuiApplication exists:
// Qt aborts the process when its platform plugin cannot connect, and the notifier child
// must keep serving its protocol without an interface instead.
namespace DisplayProbe {
bool canOpenDisplay();
}
