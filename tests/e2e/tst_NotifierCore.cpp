// The notifier core without the interface: the real command on a private desktop, looked
// at through what the whole process had mapped. The modes that show nothing never load Qt
// Gui, Qt Widgets or the interface module, even with a display at hand; the modes with an
// interface still load them and build it.
#include "DesktopStack.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {
const QByteArrayList interfaceLibraries{"libQt6Gui.so", "libQt6Widgets.so", "burrowly-interface.so"};

QByteArray readAll(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArrayList mappedOf(const QByteArray &maps, const QByteArrayList &libraries) {
    QByteArrayList found;
    for (const QByteArray &library : libraries)
        if (maps.contains("/" + library))
            found << library;
    return found;
}
} // namespace

class TestNotifierCore : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    QTemporaryDir m_dir;

    // The desktop's environment with the map writer preloaded.
    QProcessEnvironment environment(bool display, const QString &mapsFile) const {
        QProcessEnvironment env = m_stack->environment();
        if (!display) {
            env.remove(u"DISPLAY"_s);
            env.remove(u"WAYLAND_DISPLAY"_s);
        }
        env.insert(u"LD_PRELOAD"_s, QStringLiteral(BURROWLY_MAPS_AT_EXIT));
        env.insert(u"BURROWLY_MAPS_OUT"_s, mapsFile);
        // A sanitizer build insists on coming first in the library list; the writer is
        // preloaded before it on purpose.
        env.insert(u"ASAN_OPTIONS"_s, env.value(u"ASAN_OPTIONS"_s) + u":verify_asan_link_order=0"_s);
        return env;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!companionPath().isEmpty(), "BURROWLY_COMPANION names the binary under test");
        m_stack = std::make_unique<DesktopStack>(DesktopStack::Options{.windowManager = false});
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
    }

    void cleanupTestCase() { m_stack.reset(); }

    void modesWithoutInterfaceNeverMapIt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("display");
        QTest::addColumn<QByteArray>("input");      // null: left open until the process ends
        QTest::addColumn<QString>("firstLineType"); // empty: no line expected

        QTest::newRow("--status") << QStringList{u"--status"_s} << true << QByteArray() << u"status"_s;
        QTest::newRow("--notify") << QStringList{u"--notify"_s,      u"--id"_s,   u"core-1"_s, u"--title"_s,
                                                 u"小林 提到了你"_s, u"--body"_s, u"看一下"_s}
                                  << true << QByteArray() << u"result"_s;
        QTest::newRow("--open") << QStringList{u"--open"_s, u"--item"_s, u"it-1"_s} << true << QByteArray()
                                << QString();
        QTest::newRow("click handler") << QStringList{} << true << QByteArray() << QString();
        QTest::newRow("--daemon without a display")
            << QStringList{u"--daemon"_s} << false << QByteArray("{\"cmd\":\"ping\",\"id\":\"p\"}\n")
            << u"ready"_s;
        QTest::newRow("--ui without a display")
            << QStringList{u"--ui"_s} << false << QByteArray() << QString();
    }

    void modesWithoutInterfaceNeverMapIt() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, display);
        QFETCH(QByteArray, input);
        QFETCH(QString, firstLineType);

        const QString mapsFile =
            m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        const CompanionRun run = runCompanion(arguments, environment(display, mapsFile), input, 20000);
        QVERIFY2(run.finished && !run.crashed, run.rawStderr.constData());
        if (!firstLineType.isEmpty()) {
            QVERIFY2(!run.lines.isEmpty(), run.rawStderr.constData());
            const QString type = run.lines.first().value(u"type"_s).toString();
            // The ready line and a ping's answer may come in either order.
            QVERIFY2(type == firstLineType || (firstLineType == u"ready"_s && type == u"pong"_s),
                     run.rawStdout.constData());
        }

        const QByteArray maps = readAll(mapsFile);
        QVERIFY2(maps.contains("/libQt6Core.so"), "no memory map was written at exit");
        QVERIFY2(maps.contains("/libQt6DBus.so"), maps.constData());
        QCOMPARE(mappedOf(maps, interfaceLibraries), QByteArrayList{});
    }

    // A command whose interface module is missing (a broken installation) says so and
    // serves its protocol as it would without a display; --ui fails as without one.
    void missingModuleLeavesTheNotifierWorking() {
        const QString bin = m_dir.filePath(u"alone/bin"_s);
        QVERIFY(QDir().mkpath(bin));
        const QString copy = bin + u"/burrowly-companion"_s;
        QFile::remove(copy);
        QVERIFY(QFile::copy(companionPath(), copy));
        QProcessEnvironment env = environment(true, m_dir.filePath(u"alone.maps"_s));
        env.insert(u"BURROWLY_COMPANION"_s, copy);

        QProcess process;
        process.setProcessEnvironment(env);
        process.start(copy, {u"--daemon"_s});
        QVERIFY(process.waitForStarted(5000));
        process.write("{\"cmd\":\"ping\",\"id\":\"p\"}\n");
        process.closeWriteChannel();
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAllStandardOutput().contains("\"pong\""));
        const QByteArray errors = process.readAllStandardError();
        QVERIFY2(errors.contains("burrowly-companion: cannot load the interface: "), errors.constData());
        QVERIFY2(errors.contains("running without the interface"), errors.constData());
        QCOMPARE(mappedOf(readAll(m_dir.filePath(u"alone.maps"_s)), interfaceLibraries), QByteArrayList{});

        process.start(copy, {u"--ui"_s});
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitCode(), 1);
        QVERIFY(process.readAllStandardError().contains("no display to show the interface on"));
    }

    // The interactive modes on a display load the module, build the interface and take
    // the session's interactive name, which the delegate claims once the shell exists.
    void modesWithInterfaceStillBuildIt_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--ui") << QStringList{u"--ui"_s};
        QTest::newRow("--daemon") << QStringList{u"--daemon"_s};
    }

    void modesWithInterfaceStillBuildIt() {
        QFETCH(QStringList, arguments);
        const QString mapsFile =
            m_dir.filePath(u"interactive-"_s + QString::fromLatin1(QTest::currentDataTag()));
        QProcess process;
        process.setProcessEnvironment(environment(true, mapsFile));
        process.start(companionPath(), arguments);
        QVERIFY(process.waitForStarted(5000));
        const QString interactiveName =
            u"cn.larkspan.burrowly_channel.interactive_%1"_s.arg(process.processId());
        QDBusConnectionInterface *bus = m_stack->bus().interface();
        QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(interactiveName).value(), 20000);

        const QByteArray liveMaps = readAll(u"/proc/%1/maps"_s.arg(process.processId()));
        QCOMPARE(mappedOf(liveMaps, interfaceLibraries), interfaceLibraries);

        // Either mode ends cleanly: --daemon when its input ends, --ui on SIGTERM.
        if (arguments.first() == u"--daemon"_s)
            process.closeWriteChannel();
        else
            process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QTRY_VERIFY(!bus->isServiceRegistered(interactiveName).value());
    }
};

QTEST_GUILESS_MAIN(TestNotifierCore)
#include "tst_NotifierCore.moc"
