#pragma once

#include "PrivateSession.h"

#include <QDBusConnection>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <vector>

// A real GNOME Shell session for whole-process tests: mutter headless on Wayland with
// XWayland, on private system and session buses whose only services are the ones the shell
// needs (so no notification server of the machine can take the name), with a private home,
// runtime and config. Input goes through mutter's RemoteDesktop interface, so keys and
// clicks are routed by the compositor as a user's would be. Everything started here is
// stopped when the object goes, also the services the bus started on its own.
class GnomeSession {
public:
    GnomeSession();
    ~GnomeSession();
    GnomeSession(const GnomeSession &) = delete;
    GnomeSession &operator=(const GnomeSession &) = delete;

    // Whether the machine has what a session needs (gnome-shell and its services).
    static bool available();

    // Starts the buses and the shell and waits until it serves notifications (up to a
    // minute on a loaded machine). False with errorString() set otherwise.
    bool start();
    // start() failed because mutter never answered RemoteDesktop; a new session usually
    // does.
    bool remoteDesktopHung() const { return m_remoteHung; }
    QString errorString() const { return m_error; }

    // For processes in the session: the buses, WAYLAND_DISPLAY, DISPLAY and XAUTHORITY of
    // XWayland, XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=GNOME and the private dirs.
    QProcessEnvironment environment() const { return m_environment; }
    QString homeDir() const { return m_root.filePath(QStringLiteral("home")); }
    QString x11Display() const { return m_x11Display; }
    // A connection of the test itself to the session bus.
    QDBusConnection bus() const;
    // Adds a D-Bus service file to the session bus's own service directory (the bus
    // rereads it on the next activation request).
    bool addService(const QString &name, const QString &exec);
    // Starts a program of the session (a settings daemon plugin such as gsd-media-keys,
    // which runs GNOME's custom shortcuts) and waits until it owns busName.
    bool startDaemon(const QString &program, const QString &busName);

    // Real input through RemoteDesktop. Key names are X keysyms ("Escape", "ctrl", "p").
    bool pressKeys(const QStringList &keysyms);
    bool typeText(const QString &text);
    // Parks the pointer at the top left, then moves it to (x, y) and clicks the left button.
    bool clickAt(int x, int y);

    // What the screen shows, through the shell (gnome-screenshot).
    bool screenshot(const QString &path) const;

    // Runs a program in the session and returns what it printed.
    QString run(const QString &program, const QStringList &arguments, int timeoutMs = 10000) const;

private:
    bool waitForShell();
    bool startRemoteDesktop();
    bool m_remoteHung = false;
    bool keysym(quint32 sym, bool pressed);

    QTemporaryDir m_root;
    QString m_error;
    privatesession::Buses m_buses;
    QProcess m_shell;
    std::vector<std::unique_ptr<QProcess>> m_daemons;
    QString m_x11Display;
    QString m_connectionName;
    QString m_remoteSession;
    QProcessEnvironment m_environment;
};
