#pragma once

#include <QObject>

// Whether something on the desktop shows tray icons: a StatusNotifierItem host or an
// XEmbed system tray. A panel often starts after the applications of a session, and Qt
// decides once, when the tray icon is made, which kind of tray to talk to; so the icon is
// made only once a host is there.
class TrayHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;

Q_SIGNALS:
    // A host appeared where there was none.
    void becameAvailable();
};
