/*
 * Runs the companion program as a real child process against a private desktop session and checks
 * what comes back: its exit code, the JSON lines on its output, the Notify calls seen on the bus,
 * the preferences file and the windows on screen. One desktop is started before the first case and
 * shared by the cases; two cases build a desktop of their own with features switched off. One-shot
 * launches go through runCompanion, the notifier child through runDaemon, and the interface runs
 * in a QProcess that the case ends itself. A NotifyMonitor has to be started before the companion
 * whose calls it should record.
 */
#include "DesktopSession.h"
#include "DesktopStack.h"

#include <QDBusConnectionInterface>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
// Comparing parsed objects instead of text makes key order and spacing irrelevant, while a missing
// or additional key still fails the comparison. A literal that is not valid JSON would give an
// empty object.
QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// Keys and labels alternate, so these eight strings are four actions, the first with an empty
// label. The list is compared as a whole, which fixes the order of the buttons too.
const QStringList expectedActions{u"default"_s,      u""_s,           u"OPEN_CONVERSATION"_s,
                                  u"打开对话"_s,     u"OPEN_INBOX"_s, u"在 Inbox 查看"_s,
                                  u"DISMISS_ITEM"_s, u"忽略"_s};

// Runs the notifier child with its input kept open until the expected number of lines
// arrived, then closes the input and waits for the process to end.
struct DaemonSession {
    // One entry for each non-empty output line, in order of arrival. A line that is not a JSON
    // object becomes an empty object and still counts towards the size.
    QList<QJsonObject> lines;
    // Stays false both when the process could not be started and when it outlived its closed
    // input, so check it before trusting exitCode.
    bool endedAfterInput = false;
    int exitCode = -1;
};

// Blocks without an event loop: the waitFor calls of QProcess move the data. The number of
// expected lines includes the "ready" line the child prints unasked, so a single ping needs 2.
DaemonSession runDaemon(const QProcessEnvironment &env, const QByteArray &input, int expectedLines,
                        const QStringList &extraArguments = {}) {
    DaemonSession session;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(companionPath(), QStringList{u"--daemon"_s} + extraArguments);
    // The untouched defaults, with no lines and exit code -1, make the checks of the caller fail.
    if (!process.waitForStarted(5000))
        return session;
    process.write(input);
    QByteArray out;
    QDeadlineTimer deadline(15000);
    // Counts line feeds, so a half-received line does not end the wait. If too few lines come, the
    // loop gives up after 15 s and the caller sees the short list.
    while (out.count('\n') < expectedLines && !deadline.hasExpired()) {
        // Waiting in slices of 100 ms lets the deadline be looked at again; the same call also
        // pushes out the input written above.
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    // Extra lines that should not come would show up here.
    process.waitForReadyRead(300);
    out += process.readAllStandardOutput();
    // Closing the channel is the end of input for the child, which is expected to leave because of
    // it. Closing before the lines arrived would mix up answering and shutting down.
    process.closeWriteChannel();
    session.endedAfterInput = process.waitForFinished(10000);
    // Picks up what the child printed between the last read and its end, so lines written while
    // shutting down are counted as well.
    out += process.readAllStandardOutput();
    session.exitCode = process.exitCode();
    // The output ends in a line feed, so split yields an empty last piece, which is skipped here.
    for (const QByteArray &line : out.split('\n'))
        if (!line.isEmpty())
            session.lines.append(QJsonDocument::fromJson(line).object());
    // Decided only after the result was recorded: a child that had to be killed is still reported
    // as not having ended by itself. The wait below then collects it before the QProcess is
    // destroyed.
    if (!session.endedAfterInput)
        process.kill();
    process.waitForFinished(3000);
    return session;
}

// Opens the file anew on each call, so polling callers see fresh content. A missing file reads as
// empty text, which lets them start polling before the companion has written anything.
QString readPreferences(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Returns the first match or an empty object. An absent id reads as an empty string, so passing
// QString() finds lines without an id, such as "ready".
QJsonObject lineOfType(const QList<QJsonObject> &lines, const QString &type, const QString &id) {
    for (const QJsonObject &line : lines)
        if (line.value(u"type"_s).toString() == type && line.value(u"id"_s).toString() == id)
            return line;
    return {};
}
} // namespace

class TestNotifier : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;

private Q_SLOTS:
    // When a check fails here, Qt Test runs none of the cases. Looking at the executable first
    // names the wrong path directly instead of letting each launch fail.
    void initTestCase() {
        QVERIFY2(QFileInfo(companionPath()).isExecutable(), qPrintable(companionPath()));
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
    }

    void cleanupTestCase() { m_stack.reset(); }

    void statusPrintsOneLineAndEnds() {
        const CompanionRun run = runCompanion({u"--status"_s}, m_stack->environment());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, QList<QJsonObject>{obj(R"({"type":"status","authStatus":"authorized"})")});
    }

    void oneShotPostsEverythingItWasGiven_data() {
        QTest::addColumn<QString>("sound");
        QTest::addColumn<QString>("soundHint");
        // A QJsonValue because the expected hint is a string in two rows and a boolean in the
        // third.
        QTest::addColumn<QJsonValue>("soundValue");
        QTest::newRow("theme sound") << u"bell"_s << u"sound-file"_s
                                     << QJsonValue(u"/usr/share/sounds/freedesktop/stereo/bell.oga"_s);
        // The blanks and the capital are deliberate input: the word must be recognised despite
        // them, and the hint becomes suppress-sound instead of a file or a name.
        QTest::newRow("silent") << u" Silent "_s << u"suppress-sound"_s << QJsonValue(true);
        QTest::newRow("unknown sound plays the default")
            << u"no-such-sound"_s << u"sound-name"_s << QJsonValue(u"message-new-instant"_s);
    }

    void oneShotPostsEverythingItWasGiven() {
        QFETCH(QString, sound);
        QFETCH(QString, soundHint);
        QFETCH(QJsonValue, soundValue);
        // Only the "theme sound" row expects a path on this machine, so only that row can be
        // skipped.
        if (soundHint == u"sound-file" && !QFileInfo::exists(soundValue.toString()))
            QSKIP("the freedesktop sound theme is not installed");

        NotifyMonitor monitor(m_stack->busAddress());
        QVERIFY(monitor.start());
        const CompanionRun run =
            runCompanion({u"--notify"_s, u"--id"_s, u"N-1"_s, u"--title"_s, u"小林 在 #设计 提到了你"_s,
                          u"--subtitle"_s, u"Burrowly 空间"_s, u"--body"_s, u"<b>看看</b> & 回复"_s,
                          u"--url"_s, u"https://chat.example.com/c/42"_s, u"--thread-id"_s, u"conv-42"_s,
                          u"--sound"_s, sound, u"--inbox-item-id"_s, u"item-42"_s},
                         m_stack->environment());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines, QList<QJsonObject>{
                                obj(R"({"type":"result","id":"N-1","ok":true,"authStatus":"authorized"})")});

        const QList<NotifyMonitor::Call> calls = monitor.waitForCalls(1);
        QCOMPARE(calls.size(), 1);
        const NotifyMonitor::Call &call = calls.first();
        QCOMPARE(call.appName, u"Burrowly Channel"_s);
        // Zero asks the service for a new notification instead of replacing an earlier one.
        QCOMPARE(call.replacesId, 0);
        QCOMPARE(call.appIcon, u"burrowly-channel"_s);
        QCOMPARE(call.summary, u"小林 在 #设计 提到了你"_s);
        // The service renders markup, so the outside text arrives escaped.
        QCOMPARE(call.body, u"Burrowly 空间\n&lt;b&gt;看看&lt;/b&gt; &amp; 回复"_s);
        QCOMPARE(call.actions, expectedActions);
        QCOMPARE(call.expireTimeout, -1);
        // These hints are the same for each row, and the row adds its one sound hint. Since the
        // whole object is compared, a second sound hint or any other extra key fails: "silent"
        // must carry suppress-sound and no sound-file beside it.
        QJsonObject hints{{u"desktop-entry"_s, u"cn.larkspan.burrowly_channel"_s},
                          {u"category"_s, u"im.received"_s},
                          {u"x-burrowly-thread-id"_s, u"conv-42"_s}};
        hints.insert(soundHint, soundValue);
        QCOMPARE(call.hints, hints);
    }

    void oneShotWithoutIdUsesAFreshIdEachTime() {
        // Anchored at both ends and upper case only, so a lower-case UUID or one in braces does
        // not match.
        static const QRegularExpression uuid(
            u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
        NotifyMonitor monitor(m_stack->busAddress());
        QVERIFY(monitor.start());
        QStringList ids;
        for (int i = 0; i < 2; ++i) {
            const CompanionRun run = runCompanion({u"--notify"_s}, m_stack->environment());
            QCOMPARE(run.exitCode, 0);
            QCOMPARE(run.lines.size(), 1);
            QCOMPARE(run.lines.first().value(u"ok"_s), QJsonValue(true));
            ids << run.lines.first().value(u"id"_s).toString();
            QVERIFY2(uuid.match(ids.last()).hasMatch(), qPrintable(ids.last()));
        }
        QVERIFY(ids.at(0) != ids.at(1));
        const QList<NotifyMonitor::Call> calls = monitor.waitForCalls(2);
        QCOMPARE(calls.size(), 2);
        // With no --title given, the companion fills in this summary itself; the body simply stays
        // empty.
        QCOMPARE(calls.at(0).summary, u"Burrowly"_s);
        QCOMPARE(calls.at(0).body, QString());
        // Without a subtitle and thread the hints carry neither.
        QVERIFY(!calls.at(0).hints.contains(u"x-burrowly-thread-id"_s));
    }

    void daemonSpeaksTheProtocolUntilEndOfInput() {
        NotifyMonitor monitor(m_stack->busAddress());
        QVERIFY(monitor.start());
        const QByteArray input =
            "{\"cmd\":\"ping\",\"id\":\"p1\"}\n"
            "{\"cmd\":\"status\",\"id\":\"s1\"}\n"
            "\n"
            "{\"cmd\":\"notify\",\"id\":\"n1\",\"title\":\"T\",\"body\":\"B\",\"inboxItemId\":\"i1\"}\n"
            "{\"cmd\":\"inbox_updated\"}\n"
            "{\"cmd\":\"show_inbox\",\"inboxItemId\":\"i1\"}\n"
            "not json\n"
            "{\"cmd\":\"PING\",\"id\":\"p2\"}\n"
            "{\"cmd\":\"ping\",\"id\":\"never\"}"; // no line feed: never handled
        // The input yields six lines: "ready", the pong for p1, the status for s1, the result for
        // n1, one error for "not json" and one for PING, as commands are case-sensitive. The blank
        // line, inbox_updated and show_inbox print nothing, and the last ping lacks its line feed.
        const DaemonSession session = runDaemon(m_stack->environment(), input, 6);
        QVERIFY(session.endedAfterInput);
        QCOMPARE(session.exitCode, 0);
        QCOMPARE(session.lines.size(), 6);
        // Looks for each line anywhere in the list, because the result of a notification may come
        // later than answers to commands sent after it.
        QVERIFY(session.lines.contains(obj(R"({"type":"ready","authStatus":"authorized"})")));
        QVERIFY(session.lines.contains(obj(R"({"type":"pong","id":"p1"})")));
        QVERIFY(session.lines.contains(obj(R"({"type":"status","id":"s1","authStatus":"authorized"})")));
        QVERIFY(session.lines.contains(
            obj(R"({"type":"result","id":"n1","ok":true,"authStatus":"authorized"})")));
        QVERIFY(
            session.lines.contains(obj(R"({"type":"result","ok":false,"error":"Invalid JSON command"})")));
        QVERIFY(session.lines.contains(
            obj(R"({"type":"result","id":"p2","ok":false,"error":"Unknown command: PING"})")));
        // Answers given at once keep the order of their commands.
        const qsizetype pong = session.lines.indexOf(obj(R"({"type":"pong","id":"p1"})"));
        const qsizetype bad =
            session.lines.indexOf(obj(R"({"type":"result","ok":false,"error":"Invalid JSON command"})"));
        // indexOf gives -1 for a missing line, which would pass as "earlier"; the contains checks
        // above rule that out.
        QVERIFY(pong < bad);

        const QList<NotifyMonitor::Call> calls = monitor.waitForCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().summary, u"T"_s);
        QCOMPARE(calls.first().body, u"B"_s);
    }

    // Counterpart to the escaped body in the one-shot case: had the companion escaped here too,
    // the text would arrive as "a &lt; b &amp; c". The desktop has its own bus, so both the
    // monitor and the companion must use the address and environment of this one.
    void withoutMarkupSupportTheBodyIsSentAsItIs() {
        DesktopStack::Options options;
        options.bodyMarkup = false;
        options.windowManager = false;
        DesktopStack plain(options);
        QVERIFY2(plain.start(), qPrintable(plain.errorString()));
        NotifyMonitor monitor(plain.busAddress());
        QVERIFY(monitor.start());
        const CompanionRun run = runCompanion({u"--notify"_s, u"--id"_s, u"x"_s, u"--body"_s, u"a < b & c"_s},
                                              plain.environment());
        QCOMPARE(run.lines.size(), 1);
        QCOMPARE(run.lines.first().value(u"ok"_s), QJsonValue(true));
        const QList<NotifyMonitor::Call> calls = monitor.waitForCalls(1);
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().body, u"a < b & c"_s);
    }

    void withoutNotificationServiceEveryResultFails() {
        DesktopStack::Options options;
        options.notificationServer = false;
        options.windowManager = false;
        DesktopStack bare(options);
        QVERIFY2(bare.start(), qPrintable(bare.errorString()));

        const CompanionRun status = runCompanion({u"--status"_s}, bare.environment());
        QCOMPARE(status.lines, QList<QJsonObject>{obj(R"({"type":"status","authStatus":"notDetermined"})")});

        const CompanionRun run = runCompanion({u"--notify"_s, u"--id"_s, u"x1"_s}, bare.environment());
        QVERIFY(run.finished);
        // A failed notification is reported in the JSON line only; the exit code stays 0.
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 1);
        const QJsonObject line = run.lines.first();
        QCOMPARE(line.value(u"type"_s), QJsonValue(u"result"_s));
        QCOMPARE(line.value(u"id"_s), QJsonValue(u"x1"_s));
        QCOMPARE(line.value(u"ok"_s), QJsonValue(false));
        QCOMPARE(line.value(u"authStatus"_s), QJsonValue(u"notDetermined"_s));
        // Checks only that the error names the missing service, leaving the rest of the wording
        // free.
        QVERIFY2(line.value(u"error"_s).toString().contains(u"org.freedesktop.Notifications"_s),
                 qPrintable(line.value(u"error"_s).toString()));
    }

    void withoutSessionBusNothingCrashes() {
        QTemporaryDir runtime;
        QProcessEnvironment env = m_stack->environment();
        // Removing the address alone is not enough, because the D-Bus library also looks for a bus
        // socket in XDG_RUNTIME_DIR and can find or launch a bus through the X display. Hence
        // DISPLAY goes too, and the runtime directory becomes an empty one that lives until the
        // case ends.
        env.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        env.remove(u"DISPLAY"_s);
        env.insert(u"XDG_RUNTIME_DIR"_s, runtime.path());

        const CompanionRun run = runCompanion({u"--notify"_s, u"--id"_s, u"nb"_s}, env);
        QVERIFY(run.finished);
        QVERIFY(!run.crashed);
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.lines.size(), 1);
        QCOMPARE(run.lines.first().value(u"ok"_s), QJsonValue(false));
        QVERIFY(run.lines.first().value(u"error"_s).toString().contains(u"session bus"_s));

        // Three lines are expected: "ready", the pong and the failed result. The ping shows that
        // the protocol keeps working without a bus.
        const DaemonSession session =
            runDaemon(env, "{\"cmd\":\"ping\",\"id\":\"1\"}\n{\"cmd\":\"notify\",\"id\":\"n\"}\n", 3);
        QVERIFY(session.endedAfterInput);
        QCOMPARE(session.exitCode, 0);
        QCOMPARE(lineOfType(session.lines, u"pong"_s, u"1"_s), obj(R"({"type":"pong","id":"1"})"));
        QCOMPARE(lineOfType(session.lines, u"result"_s, u"n"_s).value(u"ok"_s), QJsonValue(false));
        QCOMPARE(lineOfType(session.lines, u"ready"_s, QString()).value(u"authStatus"_s),
                 QJsonValue(u"notDetermined"_s));
    }

    // Whatever the display variables and Qt-style options say, the notifier child comes up,
    // answers and ends with its input.
    void daemonNeverAbortsAtStart_data() {
        QTest::addColumn<QStringList>("unset");
        QTest::addColumn<QStringList>("set"); // NAME=VALUE
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("stale Wayland, no X")
            << QStringList{u"DISPLAY"_s} << QStringList{u"WAYLAND_DISPLAY=wayland-stale"_s} << QStringList{};
        QTest::newRow("stale Wayland session, no X")
            << QStringList{u"DISPLAY"_s}
            << QStringList{u"WAYLAND_DISPLAY=wayland-stale"_s, u"XDG_SESSION_TYPE=wayland"_s}
            << QStringList{};
        QTest::newRow("stale Wayland beside a working X")
            << QStringList{} << QStringList{u"WAYLAND_DISPLAY=wayland-stale"_s, u"XDG_SESSION_TYPE=wayland"_s}
            << QStringList{};
        QTest::newRow("X display with nothing listening")
            << QStringList{} << QStringList{u"DISPLAY=:987"_s} << QStringList{};
        QTest::newRow("unknown platform asked for")
            << QStringList{} << QStringList{u"QT_QPA_PLATFORM=nosuch"_s} << QStringList{};
        // These look like options Qt itself would act on, with a display and a platform that
        // cannot work. The child has to come up as if they were not there.
        QTest::newRow("Qt options among the arguments")
            << QStringList{} << QStringList{}
            << QStringList{u"-display"_s, u":999"_s,   u"--platform"_s, u"nosuch"_s,  u"-platform"_s,
                           u"nosuch"_s,   u"-style"_s, u"x"_s,          u"-reverse"_s};
    }

    void daemonNeverAbortsAtStart() {
        QFETCH(QStringList, unset);
        QFETCH(QStringList, set);
        QFETCH(QStringList, arguments);
        QProcessEnvironment env = m_stack->environment();
        for (const QString &name : unset)
            env.remove(name);
        // Splits at the first equals sign only, so a value may contain more of them:
        // "DISPLAY=:987" becomes the name DISPLAY and the value ":987". An entry replaces the
        // inherited variable of that name.
        for (const QString &pair : set)
            env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));

        const DaemonSession session = runDaemon(env, "{\"cmd\":\"ping\",\"id\":\"1\"}\n", 2, arguments);
        QVERIFY(session.endedAfterInput);
        QCOMPARE(session.exitCode, 0);
        QCOMPARE(session.lines.size(), 2);
        // The same in each row, because the status follows the notification service on the bus,
        // which none of the rows touches.
        QCOMPARE(lineOfType(session.lines, u"ready"_s, QString()).value(u"authStatus"_s),
                 QJsonValue(u"authorized"_s));
        QCOMPARE(lineOfType(session.lines, u"pong"_s, u"1"_s), obj(R"({"type":"pong","id":"1"})"));
    }

    void uiWithoutDisplaySaysSoAndFails() {
        QProcessEnvironment env = m_stack->environment();
        env.remove(u"DISPLAY"_s);
        env.insert(u"WAYLAND_DISPLAY"_s, u"wayland-stale"_s);
        const CompanionRun run = runCompanion({u"--ui"_s}, env);
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.rawStdout, QByteArray());
        // Compared byte for byte, so an additional warning on standard error, for instance from
        // Qt, fails the case as well.
        QCOMPARE(run.rawStderr, QByteArray("burrowly-companion: no display to show the interface on\n"));
    }

    // --ui runs until it is ended; each launch applies its preference flags once.
    void uiLaunchFlagsFlipThePreferences() {
        const QProcessEnvironment env = m_stack->environment();
        const QString prefs = env.value(u"XDG_CONFIG_HOME"_s) + u"/burrowly-channel/companion.conf"_s;
        // Toggles depend on the stored value, so the case starts without a file: the first launch
        // turns the pet on and the second turns it off.
        QFile::remove(prefs);
        // The lambda has to return nothing, because QVERIFY and QCOMPARE leave the enclosing
        // function with a plain return when they fail.
        const auto launch = [&](const QStringList &arguments, const QStringList &waitFor) {
            QProcess ui;
            ui.setProcessEnvironment(env);
            ui.start(companionPath(), arguments);
            QVERIFY(ui.waitForStarted(5000));
            for (const QString &line : waitFor)
                QTRY_VERIFY_WITH_TIMEOUT(readPreferences(prefs).contains(line), 10000);
            // The preferences are already written at this point, so this shows that the process
            // stays after applying its flags.
            QCOMPARE(ui.state(), QProcess::Running);
            ui.terminate();
            // The process must be gone before the next launch, since a second --ui would hand its
            // flags to the running one and leave.
            QVERIFY(ui.waitForFinished(5000));
            QCOMPARE(ui.readAllStandardOutput(), QByteArray());
        };
        launch({u"--ui"_s, u"--toggle-pet"_s}, {u"burrowly.showDesktopPet=true"_s});
        launch({u"--toggle-pet"_s, u"--ui"_s, u"--show-dock"_s},
               {u"burrowly.showDesktopPet=false"_s, u"burrowly.showDockIcon=true"_s});
    }

    // A second launch with --open reaches the running interface through the session bus.
    void openControlReachesTheRunningInstance() {
        const QProcessEnvironment env = m_stack->environment();
        const QString prefs = env.value(u"XDG_CONFIG_HOME"_s) + u"/burrowly-channel/companion.conf"_s;
        QFile::remove(prefs);

        // With nobody to receive it, the request is dropped: ok stays true, delivered is false,
        // and the toggle is not written to the preferences by the sender either.
        const CompanionRun alone = runCompanion({u"--open"_s, u"--toggle-pet"_s}, env);
        QCOMPARE(alone.exitCode, 0);
        QCOMPARE(alone.lines, QList<QJsonObject>{obj(R"({"ok":true,"delivered":false})")});
        QVERIFY(!readPreferences(prefs).contains(u"showDesktopPet"_s));

        QProcess ui;
        ui.setProcessEnvironment(env);
        ui.start(companionPath(), {u"--ui"_s});
        QVERIFY(ui.waitForStarted(5000));
        const QString uiName = u"cn.larkspan.burrowly_channel.instance_"_s + QString::number(ui.processId());
        // The process being started does not mean it can be reached; the requests below need its
        // name on the bus first.
        QTRY_VERIFY_WITH_TIMEOUT(m_stack->bus().interface()->isServiceRegistered(uiName).value(), 10000);
        // This desktop has no tray: the launch shows the inbox window, and --toggle-inbox
        // (what GNOME's shortcut runs) hides it again.
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s));
        const CompanionRun hide = runCompanion({u"--toggle-inbox"_s}, env);
        QCOMPARE(hide.lines.value(0).value(u"delivered"_s), QJsonValue(true));
        QVERIFY(desktop::waitForWindow(*m_stack, u"Burrowly Inbox"_s, false));

        // From here the pet preference flips with each delivered toggle: unset to true now, to
        // false with the --show-dock request, and back to true with the second --ui.
        const CompanionRun toggle = runCompanion({u"--open"_s, u"--toggle-pet"_s}, env);
        QCOMPARE(toggle.exitCode, 0);
        QCOMPARE(toggle.lines.size(), 1);
        QCOMPARE(toggle.lines.first().value(u"delivered"_s), QJsonValue(true));
        QCOMPARE(toggle.lines.first().value(u"targetPid"_s).toInteger(), ui.processId());
        QTRY_VERIFY_WITH_TIMEOUT(readPreferences(prefs).contains(u"burrowly.showDesktopPet=true"_s), 15000);

        // The window hidden above must still be hidden: --open with only --toggle-pet changes the
        // preference without showing the inbox. The next request adds --show-dock and does bring
        // the window up.
        QVERIFY(desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty());
        const CompanionRun dock = runCompanion({u"--open"_s, u"--show-dock"_s, u"--toggle-pet"_s}, env);
        QCOMPARE(dock.lines.first().value(u"delivered"_s), QJsonValue(true));
        QTRY_VERIFY_WITH_TIMEOUT(readPreferences(prefs).contains(u"burrowly.showDockIcon=true"_s), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty(), 15000);
        QVERIFY(readPreferences(prefs).contains(u"burrowly.showDesktopPet=false"_s));

        // Ctrl+Alt+P from anywhere hides the window and keeps its place, and brings it back.
        desktop::xdotool(*m_stack, {u"key"_s, u"ctrl+alt+p"_s});
        QTRY_VERIFY_WITH_TIMEOUT(desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty(), 5000);
        QVERIFY(readPreferences(prefs).contains(u"burrowly.inboxWindowX="_s));
        desktop::xdotool(*m_stack, {u"key"_s, u"ctrl+alt+p"_s});
        QTRY_VERIFY_WITH_TIMEOUT(!desktop::visibleWindows(*m_stack, u"Burrowly Inbox"_s).isEmpty(), 5000);

        // A second --ui hands its flags to the running one and leaves, silently.
        const CompanionRun second = runCompanion({u"--ui"_s, u"--toggle-pet"_s}, env);
        QVERIFY(second.finished);
        QCOMPARE(second.exitCode, 0);
        QCOMPARE(second.rawStdout, QByteArray());
        QTRY_VERIFY_WITH_TIMEOUT(readPreferences(prefs).contains(u"burrowly.showDesktopPet=true"_s), 5000);
        QStringList interactive;
        for (const QString &name : m_stack->bus().interface()->registeredServiceNames().value())
            if (name.startsWith(u"cn.larkspan.burrowly_channel.interactive_"_s))
                interactive << name;
        // Exactly one interface name, carrying the process id of the first launch, shows that the
        // second launch left no interface of its own.
        QCOMPARE(interactive, QStringList{u"cn.larkspan.burrowly_channel.interactive_"_s +
                                          QString::number(ui.processId())});

        ui.terminate();
        QVERIFY(ui.waitForFinished(5000));
        // Nothing was printed over the whole run, although the interface served several requests:
        // the delivery lines come from the launches that sent them.
        QCOMPARE(ui.readAllStandardOutput(), QByteArray());
    }

    // Started with no arguments at all, the companion acts as the handler of a click. None arrives
    // here, so it must end with code 0 and print nothing.
    void clickHandlerWithoutResponseEndsByItself() {
        const CompanionRun run = runCompanion({}, m_stack->environment());
        QVERIFY(run.finished);
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.lines.isEmpty());
        // It waits for a response for a while before it gives up.
        QVERIFY2(run.elapsedMs >= 2900,
                 qPrintable(QString::number(run.elapsedMs) + QString::fromUtf8(run.rawStderr)));
    }
};

// The test runs on a QCoreApplication and needs no display itself; the companions get theirs from
// the environment of the desktop.
QTEST_GUILESS_MAIN(TestNotifier)
#include "tst_Notifier.moc"
