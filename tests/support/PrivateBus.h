#pragma once

#include <QProcess>
#include <QString>

// A dbus-daemon of the test's own, stopped with the object.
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
        m_process.setProgram(QStringLiteral("dbus-daemon"));
        m_process.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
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
    QProcess m_process;
};
