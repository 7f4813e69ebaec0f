#pragma once

#include "PrivateSession.h"

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real KDE Plasma 5.27 session for whole-process tests: kwin_wayland headless with
// XWayland, and plasmashell with its panel, tray and notification server, on private
// system and session buses whose session bus starts only the services Plasma needs, with a
// private home, runtime and config. Input goes through KWin's fake-input interface, so
// keys and clicks are routed by the compositor as a user's would be (focus, global
// shortcuts). Everything started here is stopped when the object goes, also the services
// the bus started on its own.
class PlasmaSession {
public:
    // The global look: Breeze, or Breeze Twilight (a dark panel with light windows).
    enum class Look { breeze, breezeTwilight };

    explicit PlasmaSession(Look look = Look::breeze);
    ~PlasmaSession();
    PlasmaSession(const PlasmaSession &) = delete;
    PlasmaSession &operator=(const PlasmaSession &) = delete;

    // Whether the machine has what a session needs (KWin, plasmashell, XWayland, the
    // fake-input client of the tests).
    static bool available();

    // Starts the buses, KWin and plasmashell, and waits until Plasma serves notifications
    // and the tray. False with errorString() set otherwise.
    bool start();
    QString errorString() const { return m_error; }

    // For processes in the session: the buses, WAYLAND_DISPLAY, DISPLAY of XWayland,
    // XDG_SESSION_TYPE=wayland, XDG_CURRENT_DESKTOP=KDE and the private dirs.
    QProcessEnvironment environment() const { return m_environment; }
    QString homeDir() const;
    QString x11Display() const { return m_x11Display; }
    qint64 compositorPid() const { return m_kwin.processId(); }
    QDBusConnection bus() const;

    // Real input through KWin. Keys are named as on a US keyboard: "ctrl", "alt",
    // "shift", "Escape", "Return", letters and digits.
    bool pressKeys(const QStringList &keys);
    bool typeText(const QString &text);
    bool clickAt(int x, int y);

    // What the screen shows, through Spectacle.
    bool screenshot(const QString &path) const;
    // Every window as KWin sees it: caption, resourceClass, active, onAllDesktops,
    // skipTaskbar, keepAbove, demandsAttention, hidden, minimized, notification, utility,
    // x, y, width, height.
    QJsonArray windows();
    // The first window whose caption is `caption`; empty when there is none.
    QJsonObject window(const QString &caption);

    QString run(const QString &program, const QStringList &arguments, int timeoutMs = 10000) const;

private:
    bool writeConfiguration();
    bool waitForXwayland();
    bool waitForNames(const QStringList &names, int timeoutMs);
    bool fakeInput(const QStringList &steps);
    QString logTail(const QString &name) const;

    Look m_look;
    QTemporaryDir m_root;
    QString m_error;
    privatesession::Buses m_buses;
    QProcess m_kwin;
    QProcess m_shell;
    QString m_x11Display;
    QString m_connectionName;
    QProcessEnvironment m_environment;
    int m_queries = 0;
};
