/*
 * Checks how an avatar picks its initial from a name, and how it is coloured and painted. The
 * initials table is run against the static initialFor(), a constructed avatar and its label, which
 * must agree. The drawing test places an avatar in a Host window, grabs the window and compares
 * single pixels with colours computed from the theme tokens.
 */
#include "ControlPixels.h"

#include "ui/theme/AvatarCircleView.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/TruncatingLabel.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace controlpixels;

using Token = BurrowlyTheme::Token;

Q_DECLARE_METATYPE(Token)

class TestAvatarCircleView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    // The rows fix the rule: skip leading white space, take the first character as a reader sees
    // it, upper-case it, and use "?" if nothing is left. One such character may span several code
    // units; the family emoji is eight UTF-16 units long and must not be split.
    void initials_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("latin") << u"alice"_s << u"A"_s;
        QTest::newRow("already upper case") << u"Bob"_s << u"B"_s;
        QTest::newRow("leading spaces then lower case") << u"   carol"_s << u"C"_s;
        QTest::newRow("tabs and newlines around") << u"\t\n dave \n"_s << u"D"_s;
        QTest::newRow("ideographic space") << u"\u3000eve"_s << u"E"_s;
        QTest::newRow("empty") << QString() << u"?"_s;
        QTest::newRow("blank") << u"  \t\n "_s << u"?"_s;
        QTest::newRow("chinese") << u"王小明"_s << u"王"_s;
        QTest::newRow("digit") << u"42号"_s << u"4"_s;
        QTest::newRow("emoji outside the BMP") << u"🐭 mouse"_s << u"🐭"_s;
        QTest::newRow("emoji with skin tone") << u"👍🏽ok"_s << u"👍🏽"_s;
        QTest::newRow("family emoji sequence") << u"👨‍👩‍👧 home"_s << u"👨‍👩‍👧"_s;
        QTest::newRow("flag") << u"🇨🇳 team"_s << u"🇨🇳"_s;
        QTest::newRow("combining accent stays with its letter") << u"e\u0301mile"_s << u"E\u0301"_s;
        QTest::newRow("sharp s upper-cases to two letters") << u"ßen"_s << u"SS"_s;
        QTest::newRow("greek") << u"ωmega"_s << u"Ω"_s;
    }

    void initials() {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(AvatarCircleView::initialFor(name), initial);
        AvatarCircleView avatar(name, false);
        QCOMPARE(avatar.initial(), initial);
        QCOMPARE(avatar.label()->text(), initial);
    }

    void styleAndDrawing_data() {
        QTest::addColumn<bool>("isAgent");
        QTest::addColumn<Token>("fill");
        QTest::addColumn<Token>("text");
        QTest::newRow("agent") << true << Token::primaryTintedBg << Token::primaryTintedText;
        QTest::newRow("person") << false << Token::muted << Token::secondaryForeground;
    }

    void styleAndDrawing() {
        QFETCH(bool, isAgent);
        QFETCH(Token, fill);
        QFETCH(Token, text);
        // The avatar will cover 10 to 33 on both axes, leaving a margin of plain host background
        // around it.
        Host host(QSize(60, 60));
        // Built in the other style first: configure must switch everything over.
        auto *avatar = new AvatarCircleView(u"x"_s, !isAgent, &host);
        avatar->configure(u"  林"_s, isAgent);
        avatar->move(10, 10);
        QCOMPARE(avatar->size(), QSize(24, 24));
        QCOMPARE(avatar->sizeHint(), QSize(24, 24));
        QCOMPARE(avatar->isAgentStyle(), isAgent);
        QCOMPARE(avatar->label()->textColor(), ThemeColor(text));
        QCOMPARE(avatar->label()->alignment(), Qt::AlignCenter);
        QCOMPARE(avatar->initial(), u"林"_s);

        const QImage image = grabImage(&host);
        // Inside the circle, left of the letter; the corner stays background.
        QCOMPARE_PIXEL(image, QPoint(10 + 3, 10 + 12), over(BurrowlyTheme::color(fill), hostBackground()));
        // The circle's centre is near (22, 22) with a radius of 12. This corner is about 17 away
        // and so outside, while the point tested above is 9 away and inside.
        QCOMPARE_PIXEL(image, QPoint(10, 10), hostBackground());
        // The letter is drawn in its colour somewhere in the middle.
        const QColor ink =
            over(BurrowlyTheme::color(text), over(BurrowlyTheme::color(fill), hostBackground()));
        // The largest distance a pixel can have, so the search can only lower it.
        int closest = 255;
        for (int y = 10 + 5; y < 10 + 19; ++y)
            for (int x = 10 + 5; x < 10 + 19; ++x)
                closest = qMin(closest, channelDistance(image.pixelColor(x, y), ink));
        // Antialiased strokes may not reach the full ink colour in any pixel, so the limit is much
        // wider than the 2 used by QCOMPARE_PIXEL.
        QVERIFY2(closest <= 40, qPrintable(QString::number(closest)));
    }
};

QTEST_MAIN(TestAvatarCircleView)
#include "tst_avatarcircleview.moc"
