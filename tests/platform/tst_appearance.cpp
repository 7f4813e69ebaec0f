/*
 * Checks how an override, the desktop portal's setting and the window palette combine into light
 * or dark, first as plain rules and then through PortalAppearanceSource. The source tests share
 * one private bus, started in initTestCase, and each makes its own Desktop with one connection for
 * the fake portal and one for the source. Portal replies and signals arrive through the event
 * loop, so expected changes are awaited with QTRY_COMPARE and expected silence with a fixed wait.
 * The source lives in an inner block so that it is gone before tearDown drops the connections.
 */
#include "platform/Appearance.h"
#include "platform/linux/PortalAppearanceSource.h"

#include "FakeSettingsPortal.h"
#include "PrivateBus.h"
#include "ui/theme/BurrowlyTheme.h"

#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Lets the optional travel in a QVariant, as test columns do. The macro specialises a Qt template,
// so it stands outside the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<Appearance>)

namespace {

// QVERIFY returns from the function it stands in, so a failed emit is recorded and leaves this
// helper, but the calling test goes on.
void emitSettingChanged(QDBusConnection &bus, const QString &nameSpace, const QString &key,
                        const QVariant &value) {
    QVERIFY(FakeSettingsPortal::emitSettingChanged(bus, nameSpace, key, value));
}

} // namespace

class TestAppearance : public QObject {
    Q_OBJECT

private:
    // Owned from initTestCase to cleanupTestCase. Its address is the one both connections of a
    // Desktop use.
    std::unique_ptr<PrivateBus> m_bus;
    // Never reset, because Qt keeps connections by name for the whole process and reusing a live
    // name would return the old connection. The first desktop gets "client1" and "portal1", the
    // next "client2" and "portal2".
    int m_connections = 0;

    // A portal (or none) on a fresh private bus, and a client connection to it.
    struct Desktop {
        // QDBusConnection has no default constructor, so both members start from a placeholder
        // name until makeDesktop assigns the real connections.
        QDBusConnection portalSide{u""_s};
        QDBusConnection client{u""_s};
        // Null when the desktop has no portal, which tearDown checks before unpublishing.
        std::unique_ptr<FakeSettingsPortal> portal;
    };

    Desktop makeDesktop(bool withPortal, uint scheme, bool hasReadOne = true) {
        Desktop d;
        const QString n = QString::number(++m_connections);
        d.client = QDBusConnection::connectToBus(m_bus->address, u"client"_s + n);
        d.portalSide = QDBusConnection::connectToBus(m_bus->address, u"portal"_s + n);
        if (withPortal) {
            d.portal = std::make_unique<FakeSettingsPortal>();
            // Set before publishing, so the first read already meets the values the test asked
            // for.
            d.portal->colorScheme = scheme;
            d.portal->hasReadOne = hasReadOne;
            // This function returns a value, so QVERIFY cannot be used. The failure is recorded
            // and the desktop is still returned, leaving the caller to carry on and clean up.
            if (!d.portal->publish(d.portalSide))
                QTest::qFail("the portal could not be exported", __FILE__, __LINE__);
        }
        return d;
    }

    // Unpublishing comes first because it needs the portal's connection. Call this after the
    // source is destroyed, since the source was given the client connection.
    void tearDown(Desktop &d) {
        if (d.portal)
            d.portal->unpublish(d.portalSide);
        QDBusConnection::disconnectFromBus(d.portalSide.name());
        QDBusConnection::disconnectFromBus(d.client.name());
    }

private Q_SLOTS:
    void initTestCase() {
        m_bus = std::make_unique<PrivateBus>();
        // When initTestCase fails, Qt Test skips the test slots, so none of them runs without a
        // bus.
        QVERIFY2(m_bus->start(), "dbus-daemon could not be started");
    }

    void cleanupTestCase() { m_bus.reset(); }

    void parseOverride_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<std::optional<Appearance>>("expected");
        QTest::newRow("light") << QByteArray("light") << std::optional(Appearance::light);
        QTest::newRow("dark") << QByteArray("dark") << std::optional(Appearance::dark);
        // Surrounding blanks, the newline included, and letter case must not matter.
        QTest::newRow("upper case, blanks") << QByteArray("  DARK\n") << std::optional(Appearance::dark);
        QTest::newRow("empty") << QByteArray() << std::optional<Appearance>();
        QTest::newRow("other word") << QByteArray("auto") << std::optional<Appearance>();
        QTest::newRow("prefix only") << QByteArray("dar") << std::optional<Appearance>();
    }

    void parseOverride() {
        QFETCH(QByteArray, value);
        QFETCH(std::optional<Appearance>, expected);
        QCOMPARE(AppearanceRules::parseOverride(value), expected);
        // The same rows drive the environment route, so both ways in must agree: "  DARK\n" gives
        // dark from each.
        ScopedEnv env("BURROWLY_APPEARANCE", value);
        QCOMPARE(AppearanceRules::overrideFromEnvironment(), expected);
    }

    void resolveOrder_data() {
        using O = std::optional<Appearance>;
        QTest::addColumn<O>("override");
        QTest::addColumn<O>("portal");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<Appearance>("expected");
        // The two greys, 43 and 239 per channel, lie well to either side of the 127/128 boundary
        // tested below.
        const QColor darkWindow(0x2B, 0x2B, 0x2B);
        const QColor lightWindow(0xEF, 0xEF, 0xEF);
        // Portal and palette both say dark, so light can only come from the override.
        QTest::newRow("override beats portal")
            << O(Appearance::light) << O(Appearance::dark) << darkWindow << Appearance::light;
        QTest::newRow("override dark beats light palette")
            << O(Appearance::dark) << O() << lightWindow << Appearance::dark;
        QTest::newRow("portal beats palette")
            << O() << O(Appearance::dark) << lightWindow << Appearance::dark;
        QTest::newRow("portal light beats dark palette")
            << O() << O(Appearance::light) << darkWindow << Appearance::light;
        QTest::newRow("dark palette") << O() << O() << darkWindow << Appearance::dark;
        QTest::newRow("light palette") << O() << O() << lightWindow << Appearance::light;
        // A default QColor is invalid but its channels read as 0, like black. Judged by brightness
        // alone it would come out dark, so validity has to count.
        QTest::newRow("no palette") << O() << O() << QColor() << Appearance::light;
        // This row and the next fix the boundary: 128 is light and 127 is dark. With equal
        // channels, the weighting of red, green and blue does not affect the result.
        QTest::newRow("mid grey is light") << O() << O() << QColor(128, 128, 128) << Appearance::light;
        QTest::newRow("just below mid is dark") << O() << O() << QColor(127, 127, 127) << Appearance::dark;
    }

    void resolveOrder() {
        QFETCH(std::optional<Appearance>, override);
        QFETCH(std::optional<Appearance>, portal);
        QFETCH(QColor, window);
        QFETCH(Appearance, expected);
        QCOMPARE(AppearanceRules::resolve(override, portal, window), expected);
    }

    void colorScheme_data() {
        QTest::addColumn<uint>("value");
        QTest::addColumn<std::optional<Appearance>>("expected");
        // 0 and the unknown 7 both give no value, which leaves the decision to the next input in
        // the order.
        QTest::newRow("no preference") << 0u << std::optional<Appearance>();
        QTest::newRow("prefer dark") << 1u << std::optional(Appearance::dark);
        QTest::newRow("prefer light") << 2u << std::optional(Appearance::light);
        QTest::newRow("unknown") << 7u << std::optional<Appearance>();
    }

    void colorScheme() {
        QFETCH(uint, value);
        QFETCH(std::optional<Appearance>, expected);
        QCOMPARE(AppearanceRules::fromColorScheme(value), expected);
    }

    // The offscreen platform's palette is light, so "palette" rows end up light.
    void portalSourceStartsFromTheDesktop_data() {
        QTest::addColumn<bool>("withPortal");
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("hasReadOne");
        QTest::addColumn<QByteArray>("override");
        QTest::addColumn<Appearance>("expected");
        QTest::newRow("portal prefers dark") << true << 1u << true << QByteArray() << Appearance::dark;
        // With hasReadOne false, the first call gets no usable answer and the source has to ask
        // again through Read, hence the two reads expected below.
        QTest::newRow("old portal (Read only) prefers dark")
            << true << 1u << false << QByteArray() << Appearance::dark;
        QTest::newRow("portal prefers light") << true << 2u << true << QByteArray() << Appearance::light;
        QTest::newRow("portal without preference: palette")
            << true << 0u << true << QByteArray() << Appearance::light;
        QTest::newRow("no portal: palette") << false << 0u << true << QByteArray() << Appearance::light;
        // Scheme 1 alone would give dark, so this row fails if the portal is allowed to win.
        QTest::newRow("override light beats portal dark")
            << true << 1u << true << QByteArray("light") << Appearance::light;
        QTest::newRow("override dark without portal")
            << false << 0u << true << QByteArray("dark") << Appearance::dark;
    }

    void portalSourceStartsFromTheDesktop() {
        QFETCH(bool, withPortal);
        QFETCH(uint, scheme);
        QFETCH(bool, hasReadOne);
        QFETCH(QByteArray, override);
        QFETCH(Appearance, expected);
        ScopedEnv env("BURROWLY_APPEARANCE", override.isEmpty() ? std::nullopt : std::optional(override));

        Desktop desktop = makeDesktop(withPortal, scheme, hasReadOne);
        QVERIFY(desktop.client.isConnected());
        {
            PortalAppearanceSource source(desktop.client, nullptr);
            int calls = 0;
            source.setChangeHandler([&calls](Appearance) { ++calls; });
            if (withPortal && override.isEmpty()) {
                // Read only once the portal has answered (ReadOne, then Read for an old one).
                QTRY_COMPARE(desktop.portal->reads, hasReadOne ? 1 : 2);
                // The portal counts a read when it handles the call, before the client has
                // processed the reply, so the result needs a wait of its own.
                QTRY_COMPARE(source.portalPreference(), AppearanceRules::fromColorScheme(scheme));
            } else {
                // There is no event to wait for here. The pause gives an unwanted read time to
                // show up, and under an override the portal must not be asked at all.
                QTest::qWait(50);
                if (withPortal)
                    QCOMPARE(desktop.portal->reads, 0);
            }
            QCOMPARE(source.current(), expected);
        }
        tearDown(desktop);
    }

    void portalSourceFollowsSettingChanged() {
        ScopedEnv env("BURROWLY_APPEARANCE", std::nullopt);
        Desktop desktop = makeDesktop(true, 2);
        {
            PortalAppearanceSource source(desktop.client, nullptr);
            QList<Appearance> seen;
            source.setChangeHandler([&seen](Appearance a) { seen << a; });
            // Waits for the first reply before any signal is sent, so a late answer of 2 cannot
            // mix with the changes below. Palette and portal both say light, so nothing has been
            // reported yet.
            QTRY_COMPARE(source.portalPreference(), std::optional(Appearance::light));
            QCOMPARE(source.current(), Appearance::light);

            // Another setting, then another namespace: both ignored.
            emitSettingChanged(desktop.portalSide, u"org.freedesktop.appearance"_s, u"accent-color"_s, 1u);
            emitSettingChanged(desktop.portalSide, u"org.gnome.desktop.interface"_s, u"color-scheme"_s, 1u);
            // D-Bus keeps the order of messages from one sender, so once this change shows, the
            // two before it have been handled as well.
            emitSettingChanged(desktop.portalSide, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1u);
            QTRY_COMPARE(source.current(), Appearance::dark);
            QCOMPARE(seen, QList<Appearance>{Appearance::dark});

            // Theme wiring: the process-wide appearance follows the source.
            BurrowlyTheme::followAppearance(source);
            // Compared without waiting: followAppearance has to take over the source's current
            // value at once, not just later changes.
            QCOMPARE(BurrowlyTheme::appearance(), Appearance::dark);
            emitSettingChanged(desktop.portalSide, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 2u);
            QTRY_COMPARE(BurrowlyTheme::appearance(), Appearance::light);
            QCOMPARE(BurrowlyTheme::background(),
                     BurrowlyTheme::color(BurrowlyTheme::Token::background, Appearance::light));

            // "No preference" hands the decision back to the (light) palette.
            BurrowlyTheme::setAppearance(Appearance::dark);
            source.setChangeHandler([&seen](Appearance a) { seen << a; });
            // The source is light at this point, so sending 0 directly would change nothing. Going
            // to dark first makes the return to light visible.
            emitSettingChanged(desktop.portalSide, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 1u);
            QTRY_COMPARE(source.current(), Appearance::dark);
            emitSettingChanged(desktop.portalSide, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 0u);
            QTRY_COMPARE(source.current(), Appearance::light);
        }
        tearDown(desktop);
    }

    void overridePinsAgainstChanges() {
        ScopedEnv env("BURROWLY_APPEARANCE", QByteArray("dark"));
        Desktop desktop = makeDesktop(true, 1);
        {
            PortalAppearanceSource source(desktop.client, nullptr);
            int calls = 0;
            source.setChangeHandler([&calls](Appearance) { ++calls; });
            // Asks for light, the opposite of the override, so a source that listened would both
            // change and report it.
            emitSettingChanged(desktop.portalSide, u"org.freedesktop.appearance"_s, u"color-scheme"_s, 2u);
            QTest::qWait(100);
            QCOMPARE(source.current(), Appearance::dark);
            QCOMPARE(calls, 0);
        }
        tearDown(desktop);
    }

    void paletteChangeIsFollowedWithoutPortal() {
        ScopedEnv env("BURROWLY_APPEARANCE", std::nullopt);
        Desktop desktop = makeDesktop(false, 0);
        // setPalette acts on the whole application, so the original is kept to be put back for
        // later tests.
        const QPalette original = QGuiApplication::palette();
        {
            PortalAppearanceSource source(desktop.client, nullptr);
            QList<Appearance> seen;
            source.setChangeHandler([&seen](Appearance a) { seen << a; });
            QCOMPARE(source.current(), Appearance::light);
            QPalette dark = original;
            // 0x20 is 32 per channel, below the boundary of 128, so the window colour alone turns
            // the result dark.
            dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
            QGuiApplication::setPalette(dark);
            QTRY_COMPARE(source.current(), Appearance::dark);
            QGuiApplication::setPalette(original);
            QTRY_COMPARE(source.current(), Appearance::light);
            // Exactly one report per change, in order. The outer parentheses keep the comma in the
            // list from splitting the macro's arguments.
            QCOMPARE(seen, (QList<Appearance>{Appearance::dark, Appearance::light}));
        }
        QGuiApplication::setPalette(original);
        tearDown(desktop);
    }
};

// The palette belongs to QGuiApplication, so this program needs the full main, not the guiless
// one.
QTEST_MAIN(TestAppearance)
#include "tst_appearance.moc"
