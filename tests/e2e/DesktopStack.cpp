/*
 * Builds a throwaway desktop out of real processes and gives tests ways to drive and watch
 * programs on it. Starting goes bus, X server, window manager, notification server, because
 * environment() hands the bus address and display found by the earlier steps to the later ones.
 * Teardown runs the other way and also copes with a start that stopped halfway. The free functions
 * work on an environment taken from the stack, so take it after start(). NotifyMonitor listens on
 * the bus by itself and turns busctl's JSON lines into calls.
 */
#include "DesktopStack.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {
// A bus of our own with nothing activatable: a service either runs because the test
// started it, or it is not there.
const char *busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%2</servicedir>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// True once the file could be opened and written; empty text counts as success, since a write of 0
// bytes returns 0 and only an error gives -1. Earlier content is replaced.
bool writeText(const QString &path, const QString &text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text.toUtf8()) >= 0;
}
} // namespace

// Empty when the variable is unset; runCompanion then cannot start anything and returns its
// default result.
QString companionPath() {
    return qEnvironmentVariable("BURROWLY_COMPANION");
}

DesktopStack::DesktopStack()
    : DesktopStack(Options{}) {}

DesktopStack::DesktopStack(Options options)
    : m_options(options) {}

// Clients go before the X server, and the bus goes last: stopNotificationServer() still asks it
// whether the name was released, so the connection must be open until then. The bus daemon forked
// away from its QProcess, so it can only be stopped through the pid it printed.
DesktopStack::~DesktopStack() {
    stopProcess(m_compositor);
    stopNotificationServer();
    stopProcess(m_windowManager);
    stopProcess(m_xserver);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    if (m_busPid > 0)
        ::kill(pid_t(m_busPid), SIGTERM);
}

// Asks politely first and kills after three seconds. The pointer is taken by reference and reset,
// so a second stop, or one for a part never started, does nothing.
void DesktopStack::stopProcess(std::unique_ptr<QProcess> &process) {
    if (!process)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}

// Needs the display that start() found, which reaches xcompmgr through environment(). Success
// means that the process launched, not that it is compositing yet.
bool DesktopStack::startCompositor() {
    m_compositor = std::make_unique<QProcess>();
    m_compositor->setProcessEnvironment(environment());
    m_compositor->setStandardOutputFile(QProcess::nullDevice());
    m_compositor->setStandardErrorFile(QProcess::nullDevice());
    m_compositor->start(u"xcompmgr"_s, {});
    if (m_compositor->waitForStarted(5000))
        return true;
    m_error = u"xcompmgr did not start"_s;
    m_compositor.reset();
    return false;
}

void DesktopStack::stopCompositor() {
    stopProcess(m_compositor);
}

// On failure the parts already running are left to the destructor; nothing is rolled back here.
bool DesktopStack::start() {
    if (!m_root.isValid() || !m_home.isValid()) {
        m_error = u"cannot create temporary directories"_s;
        return false;
    }
    QDir(m_root.path()).mkpath(u"runtime"_s);
    // Owner-only access, as the XDG rules demand of the directory that environment() passes on as
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(m_root.filePath(u"runtime"_s),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!startBus())
        return false;
    if (m_options.display && !startDisplay())
        return false;
    // A window manager needs a display, so the option has no effect when display is off.
    if (m_options.display && m_options.windowManager) {
        m_windowManager = std::make_unique<QProcess>();
        m_windowManager->setProcessEnvironment(environment());
        // Openbox's errors show up among the test's own, while its standard output is dropped.
        m_windowManager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_windowManager->setStandardOutputFile(QProcess::nullDevice());
        m_windowManager->start(u"openbox"_s, {});
        if (!m_windowManager->waitForStarted(5000)) {
            m_error = u"openbox did not start"_s;
            return false;
        }
    }
    if (m_options.notificationServer && !startNotificationServer())
        return false;
    return true;
}

// Writes a configuration into m_root, starts the daemon from it and opens the test's connection,
// so bus() is usable once this returns true.
bool DesktopStack::startBus() {
    const QString configPath = m_root.filePath(u"bus.conf"_s);
    QDir(m_root.path()).mkpath(u"bus"_s);
    QDir(m_root.path()).mkpath(u"services"_s);
    if (!writeText(configPath, QString::fromUtf8(busConfig).arg(m_root.filePath(u"bus"_s),
                                                                m_root.filePath(u"services"_s))))
        return false;
    QProcess daemon;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Services the bus starts inherit its environment, so the display of whoever runs the tests
    // must not leak in. addService() supplies the variables they do need.
    env.remove(u"DISPLAY"_s);
    // What the bus starts runs on the desktop, as processes given environment() do.
    env.remove(u"QT_QPA_PLATFORM"_s);
    daemon.setProcessEnvironment(env);
    // With --fork the launched process exits once the daemon is in the background, so waiting for
    // that exit is waiting for the bus. The 1 in both print options is the file descriptor of
    // standard output.
    daemon.start(u"dbus-daemon"_s,
                 {u"--config-file="_s + configPath, u"--fork"_s, u"--print-address=1"_s, u"--print-pid=1"_s});
    if (!daemon.waitForFinished(10000) || daemon.exitCode() != 0) {
        m_error = u"dbus-daemon did not start: "_s + QString::fromUtf8(daemon.readAllStandardError());
        return false;
    }
    // The address comes on the first line and the pid on the second; fewer than two lines means
    // there is nothing to connect to.
    const QStringList lines =
        QString::fromUtf8(daemon.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    if (lines.size() < 2) {
        m_error = u"dbus-daemon printed no address"_s;
        return false;
    }
    m_busAddress = lines.at(0).trimmed();
    // Stored before the connection is tried, so the destructor ends the daemon even if connecting
    // fails.
    m_busPid = lines.at(1).trimmed().toLongLong();
    // Qt keeps connections by name within a process. A random name keeps two stacks in one test
    // program from sharing a connection to the wrong bus.
    m_connectionName = u"desktop-stack-"_s + QString::number(QRandomGenerator::global()->generate());
    if (!bus().isConnected()) {
        m_error = u"cannot connect to the private bus"_s;
        return false;
    }
    return true;
}

// Call after start(), as it talks to the running bus. The variables stay set in the bus, so they
// also reach services added by other calls.
bool DesktopStack::addService(const QString &name, const QString &exec,
                              const QProcessEnvironment &activationEnvironment) {
    if (!writeText(m_root.filePath(u"services/"_s + name + u".service"_s),
                   u"[D-BUS Service]\nName=%1\nExec=%2\n"_s.arg(name, exec)))
        return false;
    // The bus expects a map of string to string (a{ss}), which Qt can only marshal once the type
    // is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    QMap<QString, QString> variables;
    for (const QString &key : activationEnvironment.keys())
        variables.insert(key, activationEnvironment.value(key));
    QDBusMessage call =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"UpdateActivationEnvironment"_s);
    call << QVariant::fromValue(variables);
    if (bus().call(call, QDBus::Block, 5000).type() == QDBusMessage::ErrorMessage)
        return false;
    // The bus rereads its service directories before it activates anything.
    call = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                          u"org.freedesktop.DBus"_s, u"ReloadConfig"_s);
    return bus().call(call, QDBus::Block, 5000).type() != QDBusMessage::ErrorMessage;
}

// Tries up to 20 random display numbers and keeps the first whose server answers.
bool DesktopStack::startDisplay() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        // bounded(800) gives 0 to 799, so the numbers run from 100 to 899, well away from the low
        // ones real sessions use; a draw of 42 makes display :142.
        const int number = 100 + int(QRandomGenerator::global()->bounded(800));
        // A lock file or socket means the number is taken, or was left behind; either way this
        // uses up one attempt.
        if (QFile::exists(u"/tmp/.X%1-lock"_s.arg(number)) ||
            QFile::exists(u"/tmp/.X11-unix/X%1"_s.arg(number)))
            continue;
        auto server = std::make_unique<QProcess>();
        server->setStandardOutputFile(QProcess::nullDevice());
        server->setStandardErrorFile(QProcess::nullDevice());
        server->start(u"Xvfb"_s, {u":%1"_s.arg(number), u"-screen"_s, u"0"_s,
                                  u"%1x%2x24"_s.arg(m_options.screen.width()).arg(m_options.screen.height()),
                                  u"-nolisten"_s, u"tcp"_s});
        if (!server->waitForStarted(5000))
            continue;
        const QString display = u":%1"_s.arg(number);
        const QDeadlineTimer deadline(10000);
        bool ready = false;
        // A launched Xvfb may not accept connections yet. xdpyinfo exits with 0 only when it could
        // connect, so it is run again until it does or ten seconds are over.
        while (!deadline.hasExpired() && server->state() == QProcess::Running) {
            QProcess probe;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(u"DISPLAY"_s, display);
            probe.setProcessEnvironment(env);
            probe.start(u"xdpyinfo"_s, {});
            if (probe.waitForFinished(3000) && probe.exitCode() == 0) {
                ready = true;
                break;
            }
            QThread::msleep(50);
        }
        if (ready) {
            // m_display is set only for a server that answered; until then environment() removes
            // DISPLAY.
            m_xserver = std::move(server);
            m_display = display;
            return true;
        }
        stopProcess(server);
    }
    m_error = u"Xvfb did not start"_s;
    return false;
}

// Also callable by a test after stopNotificationServer(), to bring the service back; the
// configuration is written anew each time.
bool DesktopStack::startNotificationServer() {
    const QString configPath = m_root.filePath(u"dunstrc"_s);
    // Equal notifications stay separate and no age text is added, so what is shown does not depend
    // on repeats or on time.
    QString config = u"[global]\n    stack_duplicates = false\n    show_age_threshold = -1\n"_s;
    config += m_options.bodyMarkup ? u"    markup = full\n"_s : u"    markup = no\n"_s;
    // dunstctl context hands the actions to this "menu", which picks the one the test chose.
    const QString menu = m_root.filePath(u"dmenu.sh"_s);
    // The script reads the choice file on every run, so the choice can change while dunst is
    // running. The comma and bracket make the match exact: "open" looks for ",open]", which an
    // entry ending in ",reopen]" does not contain. It must be executable, since dunst runs it as a
    // program.
    if (!writeText(menu,
                   u"#!/bin/sh\nchoice=$(cat '%1' 2>/dev/null)\ngrep -F \",$choice]\" | head -n 1\n"_s.arg(
                       m_root.filePath(u"dmenu-choice"_s))) ||
        !QFile::setPermissions(menu, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    // Has to be appended before the urgency sections, or the setting would no longer belong to
    // [global].
    config += u"    dmenu = %1\n"_s.arg(menu);
    // A timeout of 0 keeps notifications up, so they do not vanish while a test is still looking.
    config +=
        u"[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n"_s;
    if (!writeText(configPath, config))
        return false;
    m_notifications = std::make_unique<QProcess>();
    m_notifications->setProcessEnvironment(environment());
    m_notifications->setStandardOutputFile(QProcess::nullDevice());
    m_notifications->setStandardErrorFile(m_root.filePath(u"dunst.log"_s));
    m_notifications->start(u"dunst"_s, {u"-config"_s, configPath});
    // Launching is not enough: nothing on this bus can start the service on demand, so a Notify
    // sent before dunst owns the name would fail.
    if (!m_notifications->waitForStarted(5000) ||
        !waitForBusName(u"org.freedesktop.Notifications"_s, true, 10000)) {
        m_error = u"dunst did not take the notification service: "_s +
                  QString::fromUtf8(QFile(m_root.filePath(u"dunst.log"_s)).exists() ? "see dunst.log" : "");
        return false;
    }
    return true;
}

// Waits for the name to be released too, so a test that goes on from here finds no notification
// service, and a restart does not mistake the old owner for the new one.
void DesktopStack::stopNotificationServer() {
    if (!m_notifications)
        return;
    stopProcess(m_notifications);
    waitForBusName(u"org.freedesktop.Notifications"_s, false, 5000);
}

// Polls every 25 ms until the name is owned, or with owned false until it is free. It sleeps
// without turning the event loop. A failed query reads as not owned.
bool DesktopStack::waitForBusName(const QString &name, bool owned, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QDBusConnection connection = bus();
    while (!deadline.hasExpired()) {
        if (connection.interface()->isServiceRegistered(name).value() == owned)
            return true;
        QThread::msleep(25);
    }
    return false;
}

// The first call, in startBus(), opens the connection; later calls get the same one back by its
// name.
QDBusConnection DesktopStack::bus() const {
    return QDBusConnection::connectToBus(m_busAddress, m_connectionName);
}

// A snapshot of the test's own environment with the desktop's values put over it. A copy taken
// before start() lacks the bus address and display.
QProcessEnvironment DesktopStack::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, m_busAddress);
    if (m_display.isEmpty())
        env.remove(u"DISPLAY"_s);
    else
        env.insert(u"DISPLAY"_s, m_display);
    // Without these two, Qt programs would not be drawn to the host's Wayland session or to a
    // platform plugin forced for the test itself, but choose by DISPLAY.
    env.remove(u"WAYLAND_DISPLAY"_s);
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.insert(u"XDG_RUNTIME_DIR"_s, m_root.filePath(u"runtime"_s));
    env.insert(u"HOME"_s, m_home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, m_home.filePath(u".config"_s));
    return env;
}

NotifyMonitor::NotifyMonitor(const QString &busAddress)
    : m_address(busAddress) {}

// The last wait lets a killed busctl end before its QProcess is destroyed; if it has already
// ended, or never ran, that wait returns at once.
NotifyMonitor::~NotifyMonitor() {
    m_process.terminate();
    if (!m_process.waitForFinished(2000))
        m_process.kill();
    m_process.waitForFinished(2000);
}

// Returns only once busctl is listening, because a Notify sent earlier would not be recorded.
bool NotifyMonitor::start() {
    m_process.start(u"busctl"_s,
                    {u"--address="_s + m_address, u"monitor"_s, u"--json=short"_s, u"--match"_s,
                     u"type='method_call',interface='org.freedesktop.Notifications',member='Notify'"_s});
    if (!m_process.waitForStarted(5000))
        return false;
    // busctl says so on stderr once it is subscribed.
    const QDeadlineTimer deadline(5000);
    // The wait watches standard output, while the notice arrives on standard error, so it is cut
    // to 50 ms to look there in between. Standard output is left unread for calls().
    while (!deadline.hasExpired()) {
        m_process.waitForReadyRead(50);
        if (m_process.readAllStandardError().contains("Monitoring"))
            return true;
    }
    return false;
}

// Returns every call since start(), not just the new ones. It does not wait: it takes what
// QProcess has already read, which needs the event loop to turn.
QList<NotifyMonitor::Call> NotifyMonitor::calls() {
    m_buffer += m_process.readAllStandardOutput();
    qsizetype newline;
    // Only whole lines are parsed. If the buffer holds one full line and half of the next, the
    // half stays in m_buffer until its newline arrives.
    while ((newline = m_buffer.indexOf('\n')) >= 0) {
        const QByteArray line = m_buffer.left(newline);
        m_buffer.remove(0, newline + 1);
        const QJsonObject message = QJsonDocument::fromJson(line).object();
        // A line that is not a JSON object gives an empty member name and is skipped here as well.
        if (message.value(u"member"_s).toString() != u"Notify")
            continue;
        const QJsonArray data = message.value(u"payload"_s).toObject().value(u"data"_s).toArray();
        // Notify takes eight arguments, and the indexes 0 to 7 below follow their order in the
        // D-Bus signature.
        if (data.size() != 8)
            continue;
        Call call;
        call.appName = data.at(0).toString();
        call.replacesId = data.at(1).toInteger();
        call.appIcon = data.at(2).toString();
        call.summary = data.at(3).toString();
        call.body = data.at(4).toString();
        for (const QJsonValue &action : data.at(5).toArray())
            call.actions << action.toString();
        const QJsonObject hints = data.at(6).toObject();
        // Hints are variants, which busctl prints with their type:
        // {"urgency":{"type":"y","data":1}} is stored as urgency with the value 1.
        for (auto it = hints.begin(); it != hints.end(); ++it)
            call.hints.insert(it.key(), it.value().toObject().value(u"data"_s));
        call.expireTimeout = data.at(7).toInteger();
        m_calls.append(call);
    }
    return m_calls;
}

// count is the total since start(): after two calls were seen, waiting for one more means passing
// 3. On a timeout the list is shorter, so check its size.
QList<NotifyMonitor::Call> NotifyMonitor::waitForCalls(int count, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (calls().size() < count && !deadline.hasExpired())
        QTest::qWait(10);
    return calls();
}

bool installRecordingOpener(const QString &dir, QProcessEnvironment &environment) {
    const QString opener = QDir(dir).filePath(u"xdg-open"_s);
    // printf repeats its format for each argument, which puts each on its own line. The script
    // finds the output file next to itself through $0, so no path is written into it.
    if (!writeText(opener, u"#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$(dirname \"$0\")/opened\"\n"_s) ||
        !QFile::setPermissions(opener, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return false;
    // Only the passed environment changes, so the opener is seen by processes started with it
    // afterwards, not by those already running.
    environment.insert(u"PATH"_s, dir + u":"_s + environment.value(u"PATH"_s));
    return true;
}

// The CLI path stays in the environment for later processes, even when seeding fails. Node is
// looked up on the test's own PATH, not on the one passed in.
bool seedDemoDaemon(QProcessEnvironment &environment) {
    const QString cli = qEnvironmentVariable("BURROWLY_SOURCE_DIR") + u"/tools/demo-daemon/dist/src/cli.js"_s;
    environment.insert(u"BURROWLY_CLI_PATH"_s, cli);
    QProcess seed;
    seed.setProcessEnvironment(environment);
    seed.setStandardInputFile(QProcess::nullDevice());
    seed.start(QStandardPaths::findExecutable(u"node"_s), {cli, u"seed"_s});
    return seed.waitForFinished(30000) && seed.exitStatus() == QProcess::NormalExit && seed.exitCode() == 0;
}

// dunstctl finds the server through the bus address in the environment, so pass one taken from the
// stack.
int dunstctl(const QProcessEnvironment &environment, const QStringList &arguments) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(u"dunstctl"_s, arguments);
    process.waitForFinished(10000);
    return process.exitCode();
}

// Blocks until the companion ends or timeoutMs passes, without turning the test's event loop. If
// it cannot be started, the result keeps its defaults: not finished, exit code -1.
CompanionRun runCompanion(const QStringList &arguments, const QProcessEnvironment &environment,
                          const QByteArray &input, int timeoutMs) {
    CompanionRun run;
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer timer;
    timer.start();
    process.start(companionPath(), arguments);
    if (!process.waitForStarted(5000))
        return run;
    // Null and empty differ: the default {} leaves standard input open, while QByteArray("")
    // writes nothing and closes it, so the companion reads end of file at once.
    if (!input.isNull()) {
        process.write(input);
        process.closeWriteChannel();
    }
    run.finished = process.waitForFinished(timeoutMs);
    run.elapsedMs = timer.elapsed();
    if (!run.finished) {
        process.kill();
        process.waitForFinished(3000);
    }
    // A run killed above for taking too long ends as a crash too, so look at finished before
    // crashed.
    run.crashed = process.exitStatus() == QProcess::CrashExit;
    run.exitCode = process.exitCode();
    run.rawStdout = process.readAllStandardOutput();
    run.rawStderr = process.readAllStandardError();
    // Output ending in a newline splits into a last empty piece, which is skipped.
    for (const QByteArray &line : run.rawStdout.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        // A line that is not a JSON object is kept as text under "unparsable", so stray output
        // shows up in a test instead of vanishing. That includes valid JSON of another kind, such
        // as [1].
        run.lines.append(document.isObject() ? document.object()
                                             : QJsonObject{{u"unparsable"_s, QString::fromUtf8(line)}});
    }
    return run;
}

// Replaces the file that dmenu.sh reads when dunst opens its menu, so it takes effect without a
// restart and stays until the next choice.
bool DesktopStack::chooseMenuAction(const QString &actionId) {
    return writeText(m_root.filePath(u"dmenu-choice"_s), actionId);
}
