#pragma once

#include <QObject>
#include <QPoint>

#include <optional>

// Whether something on the desktop shows tray icons: a StatusNotifierItem host or an
// XEmbed system tray. A panel often starts after the applications of a session, and Qt
// decides once, when the tray icon is made, which kind of tray to talk to; so the icon is
// made only once a host is there.
class TrayHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual bool isAvailable() const = 0;
    // Where the user clicked the tray icon, when the host said so with the click that is
    // being handled (a StatusNotifierItem host passes it to Activate; Plasma does, GNOME's
    // extension passes 0,0, which says nothing). Taken once: a later click without one
    // answers none.
    virtual std::optional<QPoint> takeActivationPoint() { return std::nullopt; }

Q_SIGNALS:
    // A host appeared where there was none.
    void becameAvailable();
};
