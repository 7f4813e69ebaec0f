#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A dbus-daemon of the test's own, stopped with the object. It starts no services: the
// session configuration would activate whatever the machine has installed (KDE's shortcut
// service, the desktop portal) in place of the stand-ins a test publishes or leaves out.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    bool start() {
        if (!m_configDir.isValid())
            return false;
        const QString configPath = m_configDir.filePath(QStringLiteral("session.conf"));
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly) || config.write(kConfig) != qint64(sizeof kConfig) - 1)
            return false;
        config.close();
        m_process.setProgram(QStringLiteral("dbus-daemon"));
        m_process.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        while (!m_process.canReadLine()) {
            if (!m_process.waitForReadyRead(5000))
                return false;
        }
        address = QString::fromUtf8(m_process.readLine().trimmed());
        return !address.isEmpty();
    }

    QString address;

private:
    static constexpr char kConfig[] =
        R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
    QTemporaryDir m_configDir;
    QProcess m_process;
};
