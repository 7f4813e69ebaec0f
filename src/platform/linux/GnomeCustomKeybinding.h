#pragma once

#include "platform/HotKeyGrabber.h"

#include <QString>
#include <QStringList>

// Ctrl+Alt+P on GNOME without a GlobalShortcuts portal (GNOME 47 and earlier), registered
// the way users add one by hand: a custom keybinding of GNOME's settings daemon that runs
// the companion with --toggle-inbox, which a running companion answers by toggling its
// window. The entry lives at one path of our own, so restarts find it again and never add a
// second; it is added only while no other GNOME binding uses Ctrl+Alt+P, is never written
// over another, and stays after the process ends (the desktop runs it, not us). An entry
// the user removed in Settings is not put back. A press never reaches this object: the new
// process's control request does, so triggered() is never emitted.
class GnomeCustomKeybinding final : public HotKeyGrabber {
    Q_OBJECT

public:
    static inline const QString mediaKeysSchema =
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys");
    static inline const QString customSchema =
        QStringLiteral("org.gnome.settings-daemon.plugins.media-keys.custom-keybinding");
    static inline const QString listKey = QStringLiteral("custom-keybindings");
    static inline const QString entryPath =
        QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/burrowly-channel/");
    static inline const QString binding = QStringLiteral("<Control><Alt>p");
    static inline const QString entryName = QStringLiteral("Burrowly Channel");
    static inline const QString toggleFlag = QStringLiteral("--toggle-inbox");
    // Where the user finds (and may change or remove) the shortcut.
    static inline const QString settingsPlace =
        QStringLiteral("Settings → Keyboard → Keyboard Shortcuts → Custom Shortcuts");

    // program: the companion's executable; stateFile: where the process remembers that the
    // entry was added once (so a removed one stays removed and the user is told once).
    GnomeCustomKeybinding(const QString &program, const QString &stateFile, QObject *parent = nullptr);

    // True when our entry is in GNOME's list with a binding (added now or by an earlier run).
    bool registerControlOptionP() override;
    // The entry stays: the desktop, not this process, runs it.
    void unregister() override {}

    // The command line the entry runs, quoted for GLib's shell-like argument parser.
    static QString command(const QString &program);
    // Whether a GTK accelerator ("<Primary><Alt>P", "<Alt><Ctrl>p", …) is Ctrl+Alt+P.
    static bool isControlAltP(const QString &accelerator);

private:
    // Whether some binding of GNOME's other than ours holds Ctrl+Alt+P.
    bool controlAltPTaken(const QStringList &customPaths) const;
    bool writeEntry(const QStringList &customPaths);

    QString m_program;
    QString m_stateFile;
};
