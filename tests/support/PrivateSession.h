#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// The parts every real desktop session of the tests is built from: private D-Bus buses
// whose session bus starts only the services a test directory lists, and the clean-up of
// what those services left running.
namespace privatesession {

bool writeFile(const QString &path, const QByteArray &contents);
// The machine's environment without its displays and buses, with a private HOME,
// XDG_RUNTIME_DIR, XDG_CONFIG_HOME and XDG_DATA_HOME under `root` (home, runtime, config,
// data), a Wayland session type and software rendering.
QProcessEnvironment privateEnvironment(const QString &root);
// Terminates, then kills after a grace period.
void stop(QProcess &process);
// A bus of `type` ("system" or "session") listening in `root`, its config there too; a
// session bus starts services from `serviceDir` only. Fills `address` once it listens.
bool startBus(const QString &type, const QString &root, const QString &serviceDir,
              const QProcessEnvironment &environment, QProcess &process, QString *address);
// Copies each named service file of the system's service directory; false when one is
// missing.
bool copySystemServices(const QStringList &names, const QString &serviceDir);
// Every process (other than this one) whose environment holds this private runtime
// directory: the services the bus started, which outlive it.
void stopProcessesOfRuntime(const QString &runtimeDir);
// Makes `dirs` under `root`, with the runtime directory (always made) private to the user
// as the XDG rules require.
void makeRoot(const QString &root, const QStringList &dirs);

// A session's own system bus and a session bus that starts only the services of
// `root`/services, both stopped by stop() once the session's services are gone.
struct Buses {
    QProcess system;
    QProcess session;
    QString systemAddress;
    QString sessionAddress;
    // Starts both and puts their addresses into `environment`; `error` says which failed.
    bool start(const QString &root, QProcessEnvironment &environment, QString *error);
    // Stops what the buses started for this runtime directory, then the buses.
    void stop(const QString &root);
};

// Runs a program and returns what it printed on standard output.
QString run(const QProcessEnvironment &environment, const QString &program, const QStringList &arguments,
            int timeoutMs = 10000, int *exitCode = nullptr);

} // namespace privatesession
