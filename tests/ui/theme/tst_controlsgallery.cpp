#include "ControlsGallery.h"

#include "ui/theme/BurrowlyTheme.h"

#include <QTest>

using Token = BurrowlyTheme::Token;

Q_DECLARE_METATYPE(Appearance)

// The contact sheet is a developer tool, but it is also the one place where every
// control is built in every state at once: it must render in both appearances and
// leave the process-wide appearance as it found it.
class TestControlsGallery : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    void rendersBothAppearancesAndRestores_data() {
        QTest::addColumn<Appearance>("before");
        QTest::newRow("light before") << Appearance::light;
        QTest::newRow("dark before") << Appearance::dark;
    }

    void rendersBothAppearancesAndRestores() {
        QFETCH(Appearance, before);
        BurrowlyTheme::setAppearance(before);
        const QImage light = renderControlsGallery(false);
        QCOMPARE(BurrowlyTheme::appearance(), before);
        const QImage dark = renderControlsGallery(true);
        QCOMPARE(BurrowlyTheme::appearance(), before);

        QVERIFY(!light.isNull());
        QCOMPARE(light.size(), dark.size());
        QVERIFY(light.width() > 400 && light.height() > 600);
        // The sheet is painted on the panel background of its appearance.
        QCOMPARE(light.pixelColor(2, 2), BurrowlyTheme::color(Token::background, Appearance::light));
        QCOMPARE(dark.pixelColor(2, 2), BurrowlyTheme::color(Token::background, Appearance::dark));
        QCOMPARE(light.pixelColor(light.width() - 3, light.height() - 3),
                 BurrowlyTheme::color(Token::background, Appearance::light));
    }
};

QTEST_MAIN(TestControlsGallery)
#include "tst_controlsgallery.moc"
