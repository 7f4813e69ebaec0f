#pragma once

#include <QByteArray>
#include <QString>

// The ways to the inbox that work in this session. Where no tray shows the icon, the user
// must be told which of the others there are, and nothing may be promised that is not.
struct WaysIn {
    bool tray = false;   // a tray host shows the companion's icon
    bool hotKey = false; // Ctrl+Alt+P reaches the companion
    bool pet = false;    // the desktop pet is shown

    // The line for standard error (the session's journal) where no tray shows the icon;
    // empty where one does.
    QByteArray terminalLine() const;
    // The toast once the pet was hidden where no tray shows the icon: where the inbox is now.
    QString petHiddenToast() const;
};
