/*
 * Builds and tears down the private surroundings of a desktop session. An environment is derived
 * from the machine's own and pointed at a root directory, and two bus daemons are started from
 * generated configurations, their addresses being added to that environment. The runtime directory
 * in the environment later serves as the mark by which leftover processes are found and ended. The
 * directories must be made before the buses start.
 */
#include "PrivateSession.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace privatesession {

bool writeFile(const QString &path, const QByteArray &contents) {
    QFile file(path);
    // A short write counts as a failure too.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(contents) == contents.size();
}

QProcessEnvironment privateEnvironment(const QString &root) {
    const QDir dir(root);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed so that a program started before the private displays and buses exist cannot reach
    // the user's own desktop.
    for (const QString &name : {u"DISPLAY"_s, u"WAYLAND_DISPLAY"_s, u"XAUTHORITY"_s, u"QT_QPA_PLATFORM"_s,
                                u"DBUS_SESSION_BUS_ADDRESS"_s, u"DBUS_SYSTEM_BUS_ADDRESS"_s})
        environment.remove(name);
    environment.insert(u"HOME"_s, dir.filePath(u"home"_s));
    environment.insert(u"XDG_RUNTIME_DIR"_s, dir.filePath(u"runtime"_s));
    environment.insert(u"XDG_CONFIG_HOME"_s, dir.filePath(u"config"_s));
    environment.insert(u"XDG_DATA_HOME"_s, dir.filePath(u"data"_s));
    environment.insert(u"XDG_SESSION_TYPE"_s, u"wayland"_s);
    environment.insert(u"LIBGL_ALWAYS_SOFTWARE"_s, u"1"_s);
    environment.insert(u"NO_AT_BRIDGE"_s, u"1"_s);
    return environment;
}

void stop(QProcess &process) {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

// The type also names the socket and the configuration file, such as session_bus and session.conf,
// so both buses can share one root.
bool startBus(const QString &type, const QString &root, const QString &serviceDir,
              const QProcessEnvironment &environment, QProcess &process, QString *address) {
    const QString config =
        uR"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>%1</type>
  <listen>unix:path=%2</listen>
  <auth>EXTERNAL</auth>
  %3
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
)"_s.arg(type, QDir(root).filePath(type + u"_bus"_s),
         serviceDir.isEmpty() ? QString() : u"<servicedir>%1</servicedir>"_s.arg(serviceDir));
    const QString configPath = QDir(root).filePath(type + u".conf"_s);
    if (!writeFile(configPath, config.toUtf8()))
        return false;
    process.setProcessEnvironment(environment);
    // Without forking, the daemon stays a child of this process, so stop() can end it.
    process.start(u"dbus-daemon"_s,
                  {u"--config-file="_s + configPath, u"--nofork"_s, u"--print-address=1"_s});
    if (!process.waitForStarted(5000))
        return false;
    // The address counts only as a whole line. A daemon that exits or stays silent for 10 seconds
    // ends the wait with false.
    while (!process.canReadLine())
        if (!process.waitForReadyRead(10000))
            return false;
    *address = QString::fromUtf8(process.readLine().trimmed());
    return !address->isEmpty();
}

void makeRoot(const QString &root, const QStringList &dirs) {
    QDir dir(root);
    for (const QString &name : dirs + QStringList{u"runtime"_s})
        dir.mkpath(name);
    QFile::setPermissions(dir.filePath(u"runtime"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The system bus comes first, so that its address is already in the environment the session bus
// hands to the services it starts.
bool Buses::start(const QString &root, QProcessEnvironment &environment, QString *error) {
    if (!startBus(u"system"_s, root, {}, environment, system, &systemAddress)) {
        *error = u"the private system bus did not start"_s;
        return false;
    }
    environment.insert(u"DBUS_SYSTEM_BUS_ADDRESS"_s, systemAddress);
    if (!startBus(u"session"_s, root, QDir(root).filePath(u"services"_s), environment, session,
                  &sessionAddress)) {
        *error = u"the private session bus did not start"_s;
        return false;
    }
    environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, sessionAddress);
    return true;
}

void Buses::stop(const QString &root) {
    // Has to come while the runtime directory's path is still known to the processes'
    // environments. The daemons were started with that environment as well, so they are signalled
    // here too; the calls below then wait for them and reap them.
    stopProcessesOfRuntime(QDir(root).filePath(u"runtime"_s));
    privatesession::stop(session);
    privatesession::stop(system);
}

bool copySystemServices(const QStringList &names, const QString &serviceDir) {
    bool all = true;
    for (const QString &name : names) {
        const QString path = u"/usr/share/dbus-1/services/%1.service"_s.arg(name);
        // A file already in place counts as success, as QFile::copy does not overwrite. The
        // earlier result stands last in the condition, so the remaining files are still copied
        // after a failure.
        all = QFile::exists(path) &&
              (QFile::exists(QDir(serviceDir).filePath(name + u".service"_s)) ||
               QFile::copy(path, QDir(serviceDir).filePath(name + u".service"_s))) &&
              all;
    }
    return all;
}

void stopProcessesOfRuntime(const QString &runtimeDir) {
    const QByteArray marker = "XDG_RUNTIME_DIR=" + runtimeDir.toUtf8();
    QList<pid_t> ours;
    for (const QString &pid : QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs)) {
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        if (!environ.open(QIODevice::ReadOnly))
            continue;
        // Whole entries are compared, so a directory whose path merely begins with this one does
        // not match. The test's own process is left out in case it carries the same value.
        if (environ.readAll().split('\0').contains(marker) && pid.toInt() != ::getpid())
            ours << pid_t(pid.toInt());
    }
    for (pid_t pid : ours)
        ::kill(pid, SIGTERM);
    // One shared grace period of 300 ms for all of them, before those still running are killed.
    QThread::msleep(300);
    for (pid_t pid : ours)
        ::kill(pid, SIGKILL);
}

QString run(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments,
            int timeoutMs, int *exitCode) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // Output printed before a timeout is still returned.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(2000);
    }
    // A crash, or the kill after a timeout, is reported as -1, which keeps it apart from a normal
    // exit code.
    if (exitCode)
        *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace privatesession
