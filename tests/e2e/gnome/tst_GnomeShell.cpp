#include "GnomeSession.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/GnomeNotificationSwitch.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// A native Wayland window with a text field; its standard output is the field's text.
class TextWindow {
public:
    explicit TextWindow(const GnomeSession &session) {
        QProcessEnvironment environment = session.environment();
        environment.insert(u"GDK_BACKEND"_s, u"wayland"_s);
        m_process.setProcessEnvironment(environment);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Debian's own interpreter, which has the GObject bindings (another python3 may come first
        // on PATH).
        m_process.start(u"/usr/bin/python3"_s, {QStringLiteral(BURROWLY_TEST_SUPPORT_DIR "/text-window.py"),
                                                u"Other Application"_s});
    }
    ~TextWindow() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool waitUntilReady() { return waitForLine(u"ready"_s); }
    // A window that opens while the shell still shows its start-up overview gets focus only
    // once the overview is left.
    bool waitUntilFocused(GnomeSession &session) {
        if (waitForLine(u"focused"_s, 5000))
            return true;
        session.pressKeys({u"Escape"_s});
        return waitForLine(u"focused"_s, 10000);
    }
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

bool writeFile(const QString &path, const QByteArray &contents) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

} // namespace

// The companion in a real GNOME Shell session (Wayland, with XWayland).
class TestGnomeShell : public QObject {
    Q_OBJECT

    std::unique_ptr<GnomeSession> m_session;

    // The one line a short mode of the companion prints in the session.
    QJsonObject companionLine(const QStringList &arguments) {
        QProcess companion;
        companion.setProcessEnvironment(m_session->environment());
        companion.start(QString::fromLocal8Bit(qgetenv("BURROWLY_COMPANION")), arguments);
        if (!companion.waitForFinished(15000))
            return {};
        return QJsonDocument::fromJson(companion.readAllStandardOutput()).object();
    }

private Q_SLOTS:
    void init() {
        m_session = std::make_unique<GnomeSession>();
        QVERIFY2(m_session->start(), qPrintable(m_session->errorString()));
    }
    void cleanup() { m_session.reset(); }

    // The session's own input reaches the focused native window: the ground the other
    // cases stand on.
    void typedKeysReachTheFocusedWaylandWindow() {
        TextWindow window(*m_session);
        QVERIFY(window.waitUntilReady());
        QVERIFY(window.waitUntilFocused(*m_session));
        QVERIFY(m_session->typeText(u"burrowly"_s));
        const bool typed = window.waitForLine(u"burrowly"_s);
        if (!typed)
            m_session->screenshot(u"/tmp/gnome-typing.png"_s);
        QVERIFY2(typed, qPrintable(window.lastText()));
    }

    // GNOME's notification server answers the companion's status query.
    void statusIsAuthorized() {
        QCOMPARE(companionLine({u"--status"_s}),
                 (QJsonObject{{u"type"_s, u"status"_s}, {u"authStatus"_s, u"authorized"_s}}));
    }

    // Notifications switched off for the companion in GNOME's Settings: the status says
    // denied and a notification is refused with the permission text, not posted.
    void appSwitchedOffInSettingsIsDenied() {
        const QString key =
            GnomeNotificationSwitch::schema + u':' +
            GnomeNotificationSwitch::settingsPath(FreedesktopNotificationCenter::desktopEntry);
        m_session->run(u"gsettings"_s, {u"set"_s, key, u"enable"_s, u"false"_s});
        QCOMPARE(m_session->run(u"gsettings"_s, {u"get"_s, key, u"enable"_s}).trimmed(), u"false"_s);

        QCOMPARE(companionLine({u"--status"_s}),
                 (QJsonObject{{u"type"_s, u"status"_s}, {u"authStatus"_s, u"denied"_s}}));
        const QJsonObject result =
            companionLine({u"--notify"_s, u"--id"_s, u"n1"_s, u"--title"_s, u"小林"_s});
        QCOMPARE(result.value(u"ok"_s), QJsonValue(false));
        QCOMPARE(result.value(u"authStatus"_s), QJsonValue(u"denied"_s));
        QCOMPARE(
            result.value(u"error"_s),
            QJsonValue(u"Notification permission denied. Enable 'Burrowly Channel' in System Settings -> "
                       u"Notifications."_s));

        m_session->run(u"gsettings"_s, {u"set"_s, key, u"enable"_s, u"true"_s});
        QCOMPARE(companionLine({u"--status"_s}),
                 (QJsonObject{{u"type"_s, u"status"_s}, {u"authStatus"_s, u"authorized"_s}}));
    }

    // GNOME keeps a notification posted as application actions after its poster has ended;
    // a click on its banner then starts the companion through D-Bus activation, which
    // opens the link.
    void bannerOfAnEndedOneShotOpensItsLink() {
        const QString companion = QString::fromLocal8Bit(qgetenv("BURROWLY_COMPANION"));
        const QString data = m_session->environment().value(u"XDG_DATA_HOME"_s);
        const QString config = m_session->environment().value(u"XDG_CONFIG_HOME"_s);
        const QString opened = m_session->homeDir() + u"/opened"_s;
        const QString recorder = m_session->homeDir() + u"/record-link"_s;
        QVERIFY(writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.toUtf8() + "'\n"));
        QVERIFY(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The browser of this session records what it is asked to open.
        QVERIFY(writeFile(data + u"/applications/link-recorder.desktop"_s,
                          "[Desktop Entry]\nType=Application\nName=Link Recorder\nNoDisplay=true\n"
                          "MimeType=x-scheme-handler/https;\nExec=" +
                              recorder.toUtf8() + " %u\n"));
        QVERIFY(writeFile(config + u"/mimeapps.list"_s,
                          "[Default Applications]\nx-scheme-handler/https=link-recorder.desktop\n"));
        // The companion as installed: its desktop entry and its D-Bus service.
        QVERIFY(writeFile(data + u"/applications/cn.larkspan.burrowly_channel.desktop"_s,
                          "[Desktop Entry]\nType=Application\nName=Burrowly Channel\nIcon=burrowly-channel\n"
                          "DBusActivatable=true\nExec=" +
                              companion.toUtf8() + " --ui\n"));
        QVERIFY(m_session->addService(u"cn.larkspan.burrowly_channel"_s, companion));
        // The shell rereads the application folders when they change.
        QTest::qWait(3000);

        const QString link = u"https://chat.example.com/c/42"_s;
        QFile record(opened);
        // A key that arrives while the shell is still busy (leaving the overview, sliding
        // the banner in) is lost: a fresh banner for each try.
        for (int attempt = 0; attempt < 3 && !record.exists(); ++attempt) {
            m_session->pressKeys({u"Escape"_s});
            QTest::qWait(1000);
            const QJsonObject result =
                companionLine({u"--notify"_s, u"--id"_s, u"n%1"_s.arg(attempt), u"--title"_s,
                               u"小林 提到了你"_s, u"--body"_s, u"看一下"_s, u"--url"_s, link});
            QCOMPARE(result.value(u"ok"_s), QJsonValue(true));
            QVERIFY(!m_session->bus()
                         .interface()
                         ->isServiceRegistered(u"cn.larkspan.burrowly_channel"_s)
                         .value());
            QTest::qWait(1500);
            // Super+N focuses the banner and Return activates it: real input, routed by the
            // shell as a user's, without aiming a pointer.
            QVERIFY(m_session->pressKeys({u"super"_s, u"n"_s}));
            QTest::qWait(500);
            QVERIFY(m_session->pressKeys({u"Return"_s}));
            const QDeadlineTimer deadline(10000);
            while (!record.exists() && !deadline.hasExpired())
                QTest::qWait(200);
        }
        if (!record.exists())
            m_session->screenshot(u"/tmp/gnome-banner.png"_s);
        QVERIFY2(record.open(QIODevice::ReadOnly), "the banner's click opened nothing");
        QCOMPARE(QString::fromUtf8(record.readAll()).trimmed(), link);
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (!GnomeSession::available()) {
        // CTest reads this exit code as "skipped" (SKIP_RETURN_CODE).
        fputs("GNOME Shell is not installed: no GNOME session to test in\n", stderr);
        return 77;
    }
    TestGnomeShell test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_GnomeShell.moc"
