/*
 * Checks how GnomeNotificationSwitch derives an application's settings path, decides whether it
 * applies to a desktop, and reads the enable key. Reads answer through a callback, which a helper
 * turns into a plain value; writes go through a blocking gsettings call, so each one is finished
 * before the next read. The tests share one config folder, so a value set in one stays for those
 * after it.
 */
#include "platform/linux/GnomeNotificationSwitch.h"

#include "TestSupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

// The per-application switch, read through the real gsettings tool against GLib's keyfile
// backend in a private config folder.
class TestGnomeNotificationSwitch : public QObject {
    Q_OBJECT

    QTemporaryDir m_config;

    // Runs the event loop until the callback has come, for ten seconds at most. A timeout gives
    // nullopt, which equals neither true nor false, so the comparison fails instead of hanging.
    static std::optional<bool> read(GnomeNotificationSwitch &appSwitch) {
        std::optional<bool> result;
        appSwitch.readEnabled([&result](bool enabled) { result = enabled; });
        if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
            return std::nullopt;
        return result;
    }

    bool gsettings(const QStringList &arguments) { return QProcess::execute(u"gsettings"_s, arguments) == 0; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        qputenv("GSETTINGS_BACKEND", "keyfile");
    }

    void settingsPath_data() {
        QTest::addColumn<QString>("desktopId");
        QTest::addColumn<QString>("path");
        const QString prefix = u"/org/gnome/desktop/notifications/application/"_s;
        QTest::newRow("plain") << u"burrowly-channel"_s << prefix + u"burrowly-channel/"_s;
        QTest::newRow("reverse domain")
            << u"cn.larkspan.burrowly_channel"_s << prefix + u"cn-larkspan-burrowly-channel/"_s;
        // The .desktop suffix is dropped, capitals become small, and dots, like the underscore in
        // the row above, turn into hyphens.
        QTest::newRow("file name, capitals")
            << u"Org.Example.App.desktop"_s << prefix + u"org-example-app/"_s;
    }

    void settingsPath() {
        QFETCH(QString, desktopId);
        QFETCH(QString, path);
        QCOMPARE(GnomeNotificationSwitch::settingsPath(desktopId), path);
    }

    void appliesOnlyToGnome_data() {
        QTest::addColumn<QString>("currentDesktop");
        QTest::addColumn<bool>("applies");
        QTest::newRow("GNOME") << u"GNOME"_s << true;
        // The variable is a colon-separated list, and one whole element must be GNOME:
        // ubuntu:GNOME matches, GNOME-Flashback does not.
        QTest::newRow("Ubuntu's") << u"ubuntu:GNOME"_s << true;
        QTest::newRow("Plasma") << u"KDE"_s << false;
        QTest::newRow("GNOME Flashback's prefix only") << u"GNOME-Flashback"_s << false;
        QTest::newRow("none") << QString() << false;
    }

    void appliesOnlyToGnome() {
        QFETCH(QString, currentDesktop);
        QFETCH(bool, applies);
        QProcessEnvironment environment;
        // For the empty row the variable is left unset rather than set to nothing.
        if (!currentDesktop.isEmpty())
            environment.insert(u"XDG_CURRENT_DESKTOP"_s, currentDesktop);
        QCOMPARE(GnomeNotificationSwitch::appliesTo(environment), applies);
    }

    // On by default, off once the user turns it off, and only for that application.
    void followsTheSwitch() {
        const QString id = u"cn.larkspan.burrowly_channel"_s;
        // gsettings takes a schema without a fixed path as schema:path, which picks this one
        // application's copy of the keys.
        const QString key =
            GnomeNotificationSwitch::schema + u':' + GnomeNotificationSwitch::settingsPath(id);
        GnomeNotificationSwitch appSwitch(id);
        GnomeNotificationSwitch other(u"org.example.other"_s);
        QCOMPARE(read(appSwitch), std::optional(true));

        QVERIFY(gsettings({u"set"_s, key, u"enable"_s, u"false"_s}));
        QCOMPARE(read(appSwitch), std::optional(false));
        QCOMPARE(read(other), std::optional(true));

        QVERIFY(gsettings({u"set"_s, key, u"enable"_s, u"true"_s}));
        QCOMPARE(read(appSwitch), std::optional(true));
    }

    // No gsettings at all: nothing says the user turned notifications off.
    void withoutTheToolTheSwitchIsOn() {
        // Set before the object is built, so neither its constructor nor the read can find
        // gsettings by name.
        ScopedEnv path("PATH", QByteArray("/nonexistent"));
        GnomeNotificationSwitch appSwitch(u"burrowly-channel"_s);
        QCOMPARE(read(appSwitch), std::optional(true));
    }
};

QTEST_GUILESS_MAIN(TestGnomeNotificationSwitch)
#include "tst_gnomenotificationswitch.moc"
