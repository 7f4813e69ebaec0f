#include "platform/linux/DisplayProbe.h"

#include <QTest>

// The platform rule over stand-in checks: what is reachable, which plugins exist, and
// what the user asked for.
class TestDisplayProbe : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void choosesOnlyWhatCanStart_data() {
        QTest::addColumn<QByteArray>("requested");
        QTest::addColumn<bool>("x11");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QByteArrayList>("plugins");
        QTest::addColumn<QByteArray>("expected"); // empty: no interface

        const QByteArrayList all{"xcb", "wayland", "wayland-egl", "offscreen", "minimal"};
        const QByteArrayList noWayland{"xcb", "offscreen", "minimal"};
        QTest::newRow("X alone") << QByteArray() << true << false << all << QByteArray("xcb");
        QTest::newRow("both: X through XWayland") << QByteArray() << true << true << all << QByteArray("xcb");
        QTest::newRow("Wayland alone") << QByteArray() << false << true << all << QByteArray("wayland");
        // A reachable socket is not enough: the plugin must be installed too. The installed
        // offscreen and minimal plugins are not used as a fallback here.
        QTest::newRow("Wayland socket without its plugin")
            << QByteArray() << false << true << noWayland << QByteArray();
        QTest::newRow("nothing reachable") << QByteArray() << false << false << all << QByteArray();
        QTest::newRow("Wayland asked for, XWayland runs: X")
            << QByteArray("wayland") << true << true << all << QByteArray("xcb");
        // "wayland-egl:option" has to count as Wayland despite its suffix and option, or X would
        // not take precedence.
        QTest::newRow("Wayland variant asked for, XWayland runs: X")
            << QByteArray("wayland-egl:option") << true << true << all << QByteArray("xcb");
        QTest::newRow("Wayland asked for, no X: Wayland")
            << QByteArray("wayland") << false << true << all << QByteArray("wayland");
        // Here X is reachable, but the plugin list lacks "xcb", so the request for Wayland stands.
        QTest::newRow("Wayland asked for, X without its plugin: Wayland")
            << QByteArray("wayland") << true << true << QByteArrayList{"wayland"} << QByteArray("wayland");
        QTest::newRow("chosen Wayland is stale, X works")
            << QByteArray("wayland") << true << false << all << QByteArray("xcb");
        QTest::newRow("chosen Wayland is stale, nothing else")
            << QByteArray("wayland") << false << false << all << QByteArray();
        QTest::newRow("unknown plugin falls back")
            << QByteArray("nosuch") << true << false << all << QByteArray("xcb");
        // Both entries are installed, so only the failed Wayland check rules out the first.
        QTest::newRow("list tried in order")
            << QByteArray("wayland-egl;xcb") << true << false << all << QByteArray("xcb");
        // The plugin list holds plain "xcb", so the lookup needs the name before the colon while
        // the result keeps the whole entry.
        QTest::newRow("options kept")
            << QByteArray("xcb:nograb") << true << false << all << QByteArray("xcb:nograb");
        QTest::newRow("offscreen needs no display")
            << QByteArray("offscreen") << false << false << all << QByteArray("offscreen");
        QTest::newRow("blanks around choices")
            << QByteArray(" minimal ; xcb") << false << false << all << QByteArray("minimal");
    }

    void choosesOnlyWhatCanStart() {
        QFETCH(QByteArray, requested);
        QFETCH(bool, x11);
        QFETCH(bool, wayland);
        QFETCH(QByteArrayList, plugins);
        QFETCH(QByteArray, expected);

        // The order is X, Wayland, plugin lookup. The first two have the same type, so swapping
        // them would still compile.
        const DisplayProbe::Checks checks{[&] { return x11; }, [&] { return wayland; },
                                          [&](const QByteArray &name) { return plugins.contains(name); }};
        const std::optional<QByteArray> chosen = DisplayProbe::choosePlatform(requested, checks);
        // No choice becomes an empty array, which is how the rows expecting no interface match.
        QCOMPARE(chosen.value_or(QByteArray()), expected);
    }

    // The real checks: offscreen is installed with Qt itself; a socket path nothing listens
    // on is not a Wayland display.
    void realChecksOnThisMachine() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QCOMPARE(DisplayProbe::usablePlatform().value_or(QByteArray()), QByteArray("offscreen"));

        qputenv("QT_QPA_PLATFORM", "wayland");
        qputenv("WAYLAND_DISPLAY", "/nonexistent/wayland-stale");
        // Without this, a running X server could be chosen in place of the stale Wayland display.
        qunsetenv("DISPLAY");
        QVERIFY(!DisplayProbe::usablePlatform());
    }
};

QTEST_GUILESS_MAIN(TestDisplayProbe)
#include "tst_DisplayProbe.moc"
