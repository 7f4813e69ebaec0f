#include "DesktopSession.h"
#include "FakeSettingsPortal.h"
#include "StoreFixtures.h"

#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString windowTitle = u"Burrowly Inbox"_s;
const QString petTitle = u"Burrowly Pet"_s;

// The primary colour of each appearance: the fill of the pet's count badge. (The tray icon
// is drawn the same in both: it must read on the panel, whatever the windows' appearance.)
const QRgb lightPrimary = qRgb(0x15, 0x5D, 0xFC);
const QRgb darkPrimary = qRgb(0x3B, 0x82, 0xF6);

int pixelsOf(const QImage &image, QRgb colour) {
    const QImage rgb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            if (const QRgb p = rgb.pixel(x, y); qAlpha(p) == 255 && (p & 0xFFFFFF) == (colour & 0xFFFFFF))
                ++count;
    return count;
}

double meanLightness(const QImage &image) {
    if (image.isNull())
        return -1;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            sum += qGray(rgb.pixel(x, y));
    return sum / (rgb.width() * rgb.height());
}

} // namespace

// The desktop's colour scheme, switched while the companion runs, through a settings
// portal of the test's own on the private bus.
class TestAppearance : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;
    std::unique_ptr<FakeSettingsPortal> m_portal;
    storefixtures::StateTree m_tree;

    QImage grab(const QString &title) const {
        const QStringList ids = desktop::visibleWindows(*m_stack, title);
        return ids.isEmpty() ? QImage() : desktop::grab(*m_stack, ids.first());
    }

private Q_SLOTS:
    void init() {
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
        m_portal = std::make_unique<FakeSettingsPortal>();
        m_portal->colorScheme = 2; // prefer light
        QVERIFY(m_portal->publish(m_stack->bus()));
        m_tree.home = m_stack->homeDir();
        QVERIFY(m_tree.makeItemsDir());
    }

    void cleanup() {
        m_portal->unpublish(m_stack->bus());
        m_portal.reset();
        m_stack.reset();
    }

    // Each switch redraws the floating window and the pet's count badge, in both directions.
    void schemeSwitchRedrawsEveryView() {
        const QString created = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        QVERIFY(m_tree.writeItem(storefixtures::item(u"item-1"_s, created)));
        QVERIFY(m_tree.writeItem(storefixtures::item(u"item-2"_s, created)));
        QSettings(m_stack->homeDir() + u"/.config/burrowly-channel/companion.conf"_s, QSettings::IniFormat)
            .setValue(u"burrowly.showDesktopPet"_s, true);

        QProcessEnvironment environment = m_stack->environment();
        environment.remove(u"BURROWLY_APPEARANCE"_s);
        CompanionProcess companion(environment);
        QVERIFY(companion.start({u"--ui"_s, u"--open-on-launch"_s}));
        QVERIFY(desktop::waitForWindow(*m_stack, windowTitle));
        QVERIFY(desktop::waitForWindow(*m_stack, petTitle));

        QTRY_VERIFY_WITH_TIMEOUT(meanLightness(grab(windowTitle)) > 200, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(grab(petTitle), lightPrimary) > 20, 10000);

        QVERIFY(m_portal->setColorScheme(m_stack->bus(), 1)); // prefer dark
        QTRY_VERIFY_WITH_TIMEOUT(meanLightness(grab(windowTitle)) < 80, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(grab(petTitle), darkPrimary) > 20, 10000);
        QCOMPARE(pixelsOf(grab(petTitle), lightPrimary), 0);

        QVERIFY(m_portal->setColorScheme(m_stack->bus(), 2));
        QTRY_VERIFY_WITH_TIMEOUT(meanLightness(grab(windowTitle)) > 200, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(pixelsOf(grab(petTitle), lightPrimary) > 20, 10000);
    }
};

QTEST_GUILESS_MAIN(TestAppearance)
#include "tst_Appearance.moc"
