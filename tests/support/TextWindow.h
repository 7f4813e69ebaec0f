#pragma once

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

// Another application for the desktop-session tests: a native Wayland window with a text
// field (text-window.py), whose standard output is the field's text after each change,
// "ready" once it is shown and "focused" when it gets the focus.
class TextWindow {
public:
    TextWindow(QProcessEnvironment environment, const QString &title, const QString &supportDir) {
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own interpreter, which has the GObject bindings (another python3 may
        // come first on PATH).
        m_process.start(QStringLiteral("/usr/bin/python3"),
                        {supportDir + QStringLiteral("/text-window.py"), title});
    }
    ~TextWindow() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    TextWindow(const TextWindow &) = delete;
    TextWindow &operator=(const TextWindow &) = delete;

    bool waitForLine(const QString &line, int timeoutMs = 15000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            while (m_process.canReadLine()) {
                m_last = QString::fromUtf8(m_process.readLine()).chopped(1);
                if (m_last == line)
                    return true;
            }
            m_process.waitForReadyRead(100);
        }
        return false;
    }
    QString lastText() const { return m_last; }

private:
    QProcess m_process;
    QString m_last;
};
