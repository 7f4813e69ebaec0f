#include "AccessibilityProbe.h"
#include "GnomeSession.h"
#include "StoreFixtures.h"
#include "TestSupport.h"
#include "TextWindow.h"
#include "platform/linux/FreedesktopNotificationCenter.h"
#include "platform/linux/GSettingsCommand.h"
#include "platform/linux/GnomeCustomKeybinding.h"
#include "platform/linux/GnomeNotificationSwitch.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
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

// The other application, a native Wayland window.
class OtherApplication : public TextWindow {
public:
    explicit OtherApplication(const GnomeSession &session)
        : TextWindow(session.environment(), u"Other Application"_s,
                     QStringLiteral(BURROWLY_TEST_SUPPORT_DIR)) {}
    bool waitUntilReady() { return waitForLine(u"ready"_s); }
    // A window that opens while the shell still shows its start-up overview gets focus only
    // once the overview is left.
    bool waitUntilFocused(GnomeSession &session) {
        if (waitForLine(u"focused"_s, 5000))
            return true;
        session.pressKeys({u"Escape"_s});
        return waitForLine(u"focused"_s, 10000);
    }
};

// The interactive companion in the session, stopped with the object; its standard error is
// kept for the test to read.
class Companion {
public:
    Companion(const GnomeSession &session, const QStringList &arguments) {
        m_process.setProcessEnvironment(session.environment());
        m_process.start(QString::fromLocal8Bit(qgetenv("BURROWLY_COMPANION")), arguments);
    }
    ~Companion() {
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(2000);
    }
    qint64 pid() const { return m_process.processId(); }
    QString errors() {
        m_errors += QString::fromUtf8(m_process.readAllStandardError());
        return m_errors;
    }

private:
    QProcess m_process;
    QString m_errors;
};

} // namespace

// The companion in a real GNOME Shell session (Wayland, with XWayland).
class TestGnomeShell : public QObject {
    Q_OBJECT

    std::unique_ptr<GnomeSession> m_session;

    // The visible XWayland windows of that title (xdotool on the session's X display).
    QStringList visibleWindows(const QString &title) const {
        return m_session
            ->run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u'^' + title + u'$'})
            .split(u'\n', Qt::SkipEmptyParts);
    }
    bool waitForWindow(const QString &title, bool visible, int timeoutMs = 15000) const {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            if (visibleWindows(title).isEmpty() != visible)
                return true;
            QTest::qWait(200);
        }
        return false;
    }
    std::optional<QRect> geometry(const QString &windowId) const {
        const QString shell = m_session->run(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, windowId});
        QMap<QString, int> values;
        for (const QString &line : shell.split(u'\n', Qt::SkipEmptyParts))
            if (const qsizetype eq = line.indexOf(u'='); eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        if (!values.contains(u"WIDTH"_s))
            return std::nullopt;
        return QRect(values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s),
                     values.value(u"HEIGHT"_s));
    }
    // The shell's overview, which it shows at start and which may come back while windows
    // open, is left with Escape.
    bool leaveOverview() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            QDBusMessage get = QDBusMessage::createMethodCall(u"org.gnome.Shell"_s, u"/org/gnome/Shell"_s,
                                                              u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
            get << u"org.gnome.Shell"_s << u"OverviewActive"_s;
            const QDBusMessage reply = m_session->bus().call(get, QDBus::Block, 5000);
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
                return false;
            if (!reply.arguments().first().value<QDBusVariant>().variant().toBool())
                return true;
            m_session->pressKeys({u"Escape"_s});
            QTest::qWait(700);
        }
        return false;
    }
    QString configFile() const {
        return m_session->environment().value(u"XDG_CONFIG_HOME"_s) + u"/burrowly-channel/companion.conf"_s;
    }
    QStringList customKeybindings() const {
        return GSettingsCommand::parseStrings(
                   m_session->run(u"gsettings"_s,
                                  GSettingsCommand::get(GnomeCustomKeybinding::mediaKeysSchema,
                                                        GnomeCustomKeybinding::listKey)))
            .value_or(QStringList{});
    }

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
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_session = std::make_unique<GnomeSession>();
            if (m_session->start())
                return;
            if (!m_session->remoteDesktopHung())
                break;
            qWarning("%s; starting a new session", qPrintable(m_session->errorString().section(u'\n', 0, 0)));
        }
        QFAIL(qPrintable(m_session->errorString()));
    }
    void cleanup() { m_session.reset(); }

    // The session's own input reaches the focused native window: the ground the other
    // cases stand on.
    void typedKeysReachTheFocusedWaylandWindow() {
        OtherApplication window(*m_session);
        QVERIFY(window.waitUntilReady());
        QVERIFY(window.waitUntilFocused(*m_session));
        QVERIFY(m_session->typeText(u"burrowly"_s));
        const bool typed = window.waitForLine(u"burrowly"_s);
        if (!typed)
            m_session->screenshot(u"/tmp/gnome-typing.png"_s);
        QVERIFY2(typed, qPrintable(window.lastText()));
    }

    // Plain GNOME has no tray: a first --ui launch shows the floating window, and the
    // journal says truthfully how to reach the inbox. Ctrl+Alt+P is registered as GNOME's
    // own custom shortcut, once, also across a restart.
    void aFirstLaunchShowsTheWindow() {
        {
            Companion companion(*m_session, {u"--ui"_s});
            QVERIFY2(waitForWindow(u"Burrowly Inbox"_s, true, 30000), qPrintable(companion.errors()));
            QTRY_VERIFY_WITH_TIMEOUT(companion.errors().contains(u"no system tray found"_s), 10000);
            const QString errors = companion.errors();
            QVERIFY2(errors.contains(u"with Ctrl+Alt+P"_s), qPrintable(errors));
            QVERIFY2(!errors.contains(u"desktop pet"_s), qPrintable(errors)); // off by default
            QVERIFY2(errors.contains(u"Custom Shortcuts"_s), qPrintable(errors));
            QCOMPARE(customKeybindings(), QStringList{GnomeCustomKeybinding::entryPath});
        }
        Companion again(*m_session, {u"--ui"_s});
        QVERIFY(waitForWindow(u"Burrowly Inbox"_s, true, 30000));
        QTRY_VERIFY_WITH_TIMEOUT(again.errors().contains(u"no system tray found"_s), 10000);
        QVERIFY(!again.errors().contains(u"Custom Shortcuts"_s)); // told once
        QCOMPARE(customKeybindings(), QStringList{GnomeCustomKeybinding::entryPath});
    }

    // Ctrl+Alt+P with a native Wayland window focused reaches GNOME's shortcut, which runs
    // the companion's toggle: the inbox window hides and shows again, and the key never
    // reaches the focused application.
    void ctrlAltPTogglesTheInboxOverAWaylandWindow() {
        QVERIFY(m_session->startDaemon(u"/usr/libexec/gsd-media-keys"_s,
                                       u"org.gnome.SettingsDaemon.MediaKeys"_s));
        Companion companion(*m_session, {u"--ui"_s});
        QVERIFY2(waitForWindow(u"Burrowly Inbox"_s, true, 30000), qPrintable(companion.errors()));
        QTRY_COMPARE_WITH_TIMEOUT(customKeybindings(), QStringList{GnomeCustomKeybinding::entryPath}, 10000);

        OtherApplication window(*m_session);
        QVERIFY(window.waitUntilReady());
        QVERIFY(window.waitUntilFocused(*m_session));
        QVERIFY(m_session->pressKeys({u"ctrl"_s, u"alt"_s, u"p"_s}));
        const bool hidden = waitForWindow(u"Burrowly Inbox"_s, false);
        if (!hidden)
            m_session->screenshot(u"/tmp/gnome-hotkey.png"_s);
        QVERIFY2(hidden, qPrintable(companion.errors()));
        QVERIFY(m_session->pressKeys({u"ctrl"_s, u"alt"_s, u"p"_s}));
        QVERIFY(waitForWindow(u"Burrowly Inbox"_s, true));
        QVERIFY(!window.waitForLine(u"p"_s, 500));
    }

    // The panel opened from the pet takes the keyboard from the focused native window: a
    // reply typed lands in its reply field, and a click elsewhere hides it.
    void typingGoesToThePanelOpenedFromThePet() {
        QVERIFY(storefixtures::StateTree{m_session->homeDir()}.writeItem(
            storefixtures::item(u"it-1"_s, u"2026-12-16T09:00:00Z"_s)));
        QVERIFY(testsupport::writeFile(configFile(), "[General]\nburrowly.showDesktopPet=true\n"));
        // The notifier mode shows the pet and, unlike --ui, no window of its own.
        Companion companion(*m_session, {u"--daemon"_s});
        QVERIFY2(waitForWindow(u"Burrowly Pet"_s, true, 30000), qPrintable(companion.errors()));
        AtspiProbe probe;
        QVERIFY(probe.start(m_session->environment()));

        OtherApplication window(*m_session);
        QVERIFY(window.waitUntilReady());
        QVERIFY(window.waitUntilFocused(*m_session));
        // The overview hides the pet (a window without a taskbar entry) and takes the click.
        QVERIFY(leaveOverview());
        const std::optional<QRect> pet = geometry(visibleWindows(u"Burrowly Pet"_s).value(0));
        QVERIFY(pet);
        QVERIFY(m_session->clickAt(pet->center().x(), pet->center().y()));
        const bool opened = waitForWindow(u"Burrowly Inbox"_s, true);
        if (!opened)
            m_session->screenshot(u"/tmp/gnome-pet-click.png"_s);
        QVERIFY2(opened, qPrintable(companion.errors() + u" pet at "_s + QString::number(pet->x()) + u","_s +
                                    QString::number(pet->y())));

        // To the reply field with the keyboard alone: the first card, then Tab.
        QVERIFY(m_session->pressKeys({u"Down"_s}));
        QVERIFY(m_session->pressKeys({u"Return"_s}));
        bool inReplyField = false;
        for (int tab = 0; tab < 30 && !inReplyField; ++tab) {
            QTest::qWait(150);
            inReplyField = probe.focused(companion.pid()).value(u"name"_s).toString() == u"回复内容"_s;
            if (!inReplyField)
                QVERIFY(m_session->pressKeys({u"Tab"_s}));
        }
        if (!inReplyField)
            m_session->screenshot(u"/tmp/gnome-panel-focus.png"_s);
        QVERIFY2(inReplyField, QJsonDocument(probe.focused(companion.pid())).toJson().constData());
        QVERIFY(m_session->typeText(u"burrowly"_s));
        QVERIFY(AtspiProbe::waitUntil(
            [&] { return probe.focused(companion.pid()).value(u"text"_s).toString() == u"burrowly"_s; }));
        QVERIFY(!window.waitForLine(u"burrowly"_s, 500));
        QVERIFY(window.lastText() != u"burrowly"_s);

        // A click on the other window (which the shell places in the middle of the screen)
        // gives it the focus back and hides the panel.
        const std::optional<QRect> panel = geometry(visibleWindows(u"Burrowly Inbox"_s).value(0));
        QVERIFY(panel);
        QVERIFY(!panel->contains(QPoint(640, 410)));
        QVERIFY(m_session->clickAt(640, 410));
        QVERIFY(window.waitForLine(u"focused"_s));
        QVERIFY(waitForWindow(u"Burrowly Inbox"_s, false));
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
        QVERIFY(testsupport::writeFile(recorder,
                                       "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" + opened.toUtf8() + "'\n"));
        QVERIFY(QFile::setPermissions(recorder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // The browser of this session records what it is asked to open.
        QVERIFY(
            testsupport::writeFile(data + u"/applications/link-recorder.desktop"_s,
                                   "[Desktop Entry]\nType=Application\nName=Link Recorder\nNoDisplay=true\n"
                                   "MimeType=x-scheme-handler/https;\nExec=" +
                                       recorder.toUtf8() + " %u\n"));
        QVERIFY(
            testsupport::writeFile(config + u"/mimeapps.list"_s,
                                   "[Default Applications]\nx-scheme-handler/https=link-recorder.desktop\n"));
        // The companion as installed: its desktop entry and its D-Bus service.
        QVERIFY(testsupport::writeFile(
            data + u"/applications/cn.larkspan.burrowly_channel.desktop"_s,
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
