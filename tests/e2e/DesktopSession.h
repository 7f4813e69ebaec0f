#pragma once

#include "DesktopStack.h"

#include <QDBusConnection>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>

#include <optional>

// The companion kept running on a DesktopStack (its input stays open, so the notifier
// mode keeps going), and what a test needs to look at it from outside: its windows
// through xdotool and xprop, its tray item through D-Bus. Every wait turns the test's
// event loop, so services the test itself hosts (the tray watcher) keep answering.
class CompanionProcess {
public:
    explicit CompanionProcess(const QProcessEnvironment &environment);
    ~CompanionProcess();
    CompanionProcess(const CompanionProcess &) = delete;
    CompanionProcess &operator=(const CompanionProcess &) = delete;

    bool start(const QStringList &arguments);
    void writeLine(const QByteArray &line);
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    qint64 pid() const { return m_process.processId(); }
    QByteArray standardError();

private:
    QProcess m_process;
};

namespace desktop {

// Runs a program on the stack's display and returns what it printed.
QString run(const DesktopStack &stack, const QString &program, const QStringList &arguments);
// Ids of the mapped windows with exactly this title.
QStringList visibleWindows(const DesktopStack &stack, const QString &title);
// Waits until a window of that title is mapped (or, with visible false, none is).
bool waitForWindow(const DesktopStack &stack, const QString &title, bool visible = true,
                   int timeoutMs = 10000);
std::optional<QRect> geometry(const DesktopStack &stack, const QString &windowId);
// The geometry of the one mapped window of that title.
std::optional<QRect> windowGeometry(const DesktopStack &stack, const QString &title);
void xdotool(const DesktopStack &stack, const QStringList &arguments);
// What the window shows on the X server now (ImageMagick's import), or a null image.
QImage grab(const DesktopStack &stack, const QString &windowId);
// Ids of the mapped windows of a process whose _NET_WM_WINDOW_TYPE is `type` (say
// "_NET_WM_WINDOW_TYPE_TOOLTIP").
QStringList visibleWindowsOfType(const DesktopStack &stack, qint64 pid, const QString &type);
// The screen as it is shown (through the compositor when one runs).
QImage screenshot(const DesktopStack &stack);

} // namespace desktop

// An application's StatusNotifierItem as a tray host sees it.
class TrayItem {
public:
    struct MenuEntry {
        int id = 0;
        QString label;
        bool separator = false;
    };

    // From a watcher's "service/path" entry.
    static TrayItem fromRegistration(const QDBusConnection &bus, const QString &registration);
    TrayItem(const QDBusConnection &bus, const QString &service, const QString &path);

    QString toolTipTitle() const;
    QString title() const;
    // Every size the item offers, as images.
    QList<QImage> iconPixmaps() const;
    // A left click; a host may pass where it was (Plasma does; 0,0 says nothing).
    bool activate(int x = 0, int y = 0) const;
    // The top level of the item's menu, after telling it that the menu is about to show.
    QList<MenuEntry> menu() const;
    bool clickMenuEntry(int id) const;

private:
    // Where the item exports its menu (com.canonical.dbusmenu).
    QString menuPath() const;

    QDBusConnection m_bus;
    QString m_service;
    QString m_path;
};

// Calls a method and turns the event loop until the answer is there.
QList<QVariant> callAndWait(const QDBusConnection &bus, const QString &service, const QString &path,
                            const QString &interface, const QString &method, const QList<QVariant> &arguments,
                            bool *ok = nullptr);
