#pragma once

#include <QDBusConnection>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A private desktop for whole-process tests: a session bus of its own, an X server, a
// window manager and a notification server, each started here and stopped again (in
// reverse order) when the stack goes away, also when a test fails.
class DesktopStack {
public:
    struct Options {
        bool display = true;
        bool windowManager = true;
        bool notificationServer = true;
        bool bodyMarkup = true;
        // The X server's one screen.
        QSize screen{1280, 800};
    };

    DesktopStack();
    explicit DesktopStack(Options options);
    ~DesktopStack();
    DesktopStack(const DesktopStack &) = delete;
    DesktopStack &operator=(const DesktopStack &) = delete;

    // False with errorString() set when a part did not come up.
    bool start();
    QString errorString() const { return m_error; }

    bool startNotificationServer();
    // The action that the notification server's menu (dunstctl context) picks next.
    bool chooseMenuAction(const QString &actionId);
    void stopNotificationServer();
    // xcompmgr, for tests that look at translucent pixels or at a compositor coming and
    // going; stopped with the stack if the test does not stop it.
    bool startCompositor();
    void stopCompositor();

    // The environment for processes on this desktop, with a private HOME and config dir.
    QProcessEnvironment environment() const;
    QString busAddress() const { return m_busAddress; }
    QString display() const { return m_display; }
    QString homeDir() const { return m_home.path(); }
    // A connection of the test itself to the private bus.
    QDBusConnection bus() const;
    // A D-Bus service the bus starts on demand, with these variables added to the
    // environment of every process it starts.
    bool addService(const QString &name, const QString &exec,
                    const QProcessEnvironment &activationEnvironment);

private:
    bool startBus();
    bool startDisplay();
    bool waitForBusName(const QString &name, bool owned, int timeoutMs);
    void stopProcess(std::unique_ptr<QProcess> &process);

    Options m_options;
    QString m_error;
    QTemporaryDir m_root;
    QTemporaryDir m_home;
    QString m_busAddress;
    qint64 m_busPid = 0;
    QString m_display;
    QString m_connectionName;
    std::unique_ptr<QProcess> m_xserver;
    std::unique_ptr<QProcess> m_windowManager;
    std::unique_ptr<QProcess> m_notifications;
    std::unique_ptr<QProcess> m_compositor;
};

// Records every Notify call on a bus (through busctl's JSON monitor) so a test can see
// exactly what reached the notification server.
class NotifyMonitor {
public:
    struct Call {
        QString appName;
        qint64 replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions;
        QJsonObject hints; // name -> plain value
        qint64 expireTimeout = 0;
    };

    explicit NotifyMonitor(const QString &busAddress);
    ~NotifyMonitor();
    bool start();
    QList<Call> calls();
    // Runs the event loop until count calls were seen or timeoutMs passed.
    QList<Call> waitForCalls(int count, int timeoutMs = 5000);

private:
    QString m_address;
    QProcess m_process;
    QByteArray m_buffer;
    QList<Call> m_calls;
};

// Runs the companion with arguments on the stack and collects its standard output lines.
struct CompanionRun {
    int exitCode = -1;
    bool crashed = false;
    bool finished = false;
    qint64 elapsedMs = 0;
    QList<QJsonObject> lines;
    QByteArray rawStdout;
    QByteArray rawStderr;
};
// Puts an xdg-open into dir that appends every link it is asked to open, one a line, to
// dir/opened, and puts dir first on the environment's PATH.
bool installRecordingOpener(const QString &dir, QProcessEnvironment &environment);
// Points the environment at the stand-in daemon program and seeds its demo items.
bool seedDemoDaemon(QProcessEnvironment &environment);
// Runs dunstctl on the stack's notification server; its exit code.
int dunstctl(const QProcessEnvironment &environment, const QStringList &arguments);
CompanionRun runCompanion(const QStringList &arguments, const QProcessEnvironment &environment,
                          const QByteArray &input = {}, int timeoutMs = 15000);
QString companionPath();
