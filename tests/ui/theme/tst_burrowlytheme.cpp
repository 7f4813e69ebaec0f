/*
 * Pins the theme's colours, fonts and appearance switching to literal values. The tables hold the
 * expected light and dark colours, and the tests ask for them through the explicit appearance
 * argument, the process-wide appearance and the named accessors. That appearance is state shared
 * by all tests: the process starts dark through an environment variable, the first test checks
 * this, and cleanup() sets light after each test. The last tests cover repainting, the change
 * signal and following an outside AppearanceSource.
 */
#include "ui/theme/BurrowlyTheme.h"

#include <QSignalSpy>
#include <QTest>
#include <QWidget>

using namespace Qt::StringLiterals;

using Token = BurrowlyTheme::Token;

using Getter = QColor (*)();

// Needed so that tokens and accessor pointers can be stored in test table columns and fetched
// again.
Q_DECLARE_METATYPE(Token)
Q_DECLARE_METATYPE(Getter)

namespace {

// Goes through fractions instead of 8-bit integers because QColor keeps 16 bits per channel and
// compares them exactly. An alpha of 0.085 squeezed into 8 bits would become 22/255, about 0.0863,
// and no longer equal the border token.
QColor rgba(int r, int g, int b, qreal a = 1.0) {
    return QColor::fromRgbF(float(r / 255.0), float(g / 255.0), float(b / 255.0), float(a));
}

// Splits 0xRRGGBB by shifting and masking: 0x155DFC gives 0x15, 0x5D and 0xFC. It does not use
// BurrowlyTheme::hex(), so the expected colours stay independent of the function tested further
// down.
QColor rgb(quint32 v) {
    return rgba(int(v >> 16) & 0xFF, int(v >> 8) & 0xFF, int(v) & 0xFF);
}

// Counts paint events so a test can see that an appearance change reaches the screen.
class PaintCounter : public QWidget {
public:
    // Runs up for the widget's whole life and is not reset, so a test has to remember an earlier
    // value and compare with it.
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

} // namespace

// Test slots run in the order they are declared, which startsFromTheOverride() relies on: the
// cleanup() that follows it already replaces the starting appearance with light.
class TestBurrowlyTheme : public QObject {
    Q_OBJECT

public:
    // Before anything touches the theme: the process starts pinned to dark.
    static void initMain() { qputenv("BURROWLY_APPEARANCE", "dark"); }

private Q_SLOTS:
    // Must stay the first test: it sees the appearance the process started with.
    void startsFromTheOverride() {
        QCOMPARE(BurrowlyTheme::appearance(), Appearance::dark);
        QCOMPARE(BurrowlyTheme::background(), rgb(0x171717));
        // Removed after the appearance has been read, so the remaining tests, followsASource()
        // among them, run without the override in their environment.
        qunsetenv("BURROWLY_APPEARANCE");
    }

    // Runs after every test function and every data row, also after a failed one, so a test that
    // ends in dark does not affect the next.
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    // One row per interface token with its light and dark value. Several of these values appear
    // again in statusColors_data(), so a changed colour may have to be changed in both tables.
    void interfaceTokens_data() {
        QTest::addColumn<Token>("token");
        QTest::addColumn<QColor>("light");
        QTest::addColumn<QColor>("dark");
        QTest::newRow("background") << Token::background << rgb(0xFFFFFF) << rgb(0x171717);
        QTest::newRow("surface") << Token::surface << rgb(0xFAFAFA) << rgb(0x1D1D1F);
        QTest::newRow("card") << Token::card << rgb(0xFFFFFF) << rgb(0x242426);
        QTest::newRow("muted") << Token::muted << rgb(0xF4F4F5) << rgb(0x2C2C2E);
        QTest::newRow("hover") << Token::hover << rgb(0xF1F4F9) << rgb(0x31333A);
        QTest::newRow("selected") << Token::selected << rgb(0xEDF3FF) << rgb(0x1D2944);
        // The two border tokens are the translucent ones in this table: black with a low alpha in
        // light, white with a low alpha in dark. What they look like therefore depends on the
        // surface below.
        QTest::newRow("border") << Token::border << rgba(0, 0, 0, 0.085) << rgba(255, 255, 255, 0.11);
        QTest::newRow("strongBorder")
            << Token::strongBorder << rgba(0, 0, 0, 0.15) << rgba(255, 255, 255, 0.18);
        QTest::newRow("foreground") << Token::foreground << rgb(0x171717) << rgb(0xFAFAFA);
        QTest::newRow("secondaryForeground") << Token::secondaryForeground << rgb(0x3F3F46) << rgb(0xD4D4D8);
        QTest::newRow("mutedForeground") << Token::mutedForeground << rgb(0x737373) << rgb(0xA1A1AA);
        QTest::newRow("primary") << Token::primary << rgb(0x155DFC) << rgb(0x3B82F6);
        QTest::newRow("primaryHover") << Token::primaryHover << rgb(0x193CB8) << rgb(0x60A5FA);
        // The one interface token that has the same value in both appearances.
        QTest::newRow("primaryForeground") << Token::primaryForeground << rgb(0xF8FAFC) << rgb(0xF8FAFC);
        QTest::newRow("primaryTintedBg") << Token::primaryTintedBg << rgb(0xEAF1FF) << rgb(0x1C2B4D);
        QTest::newRow("primaryTintedText") << Token::primaryTintedText << rgb(0x193CB8) << rgb(0x93C5FD);
        QTest::newRow("destructive") << Token::destructive << rgb(0xDC2626) << rgb(0xF87171);
        QTest::newRow("destructiveBg") << Token::destructiveBg << rgb(0xFEF2F2) << rgb(0x3D1B1E);
        QTest::newRow("destructiveHoverBg") << Token::destructiveHoverBg << rgb(0xFEE2E2) << rgb(0x512226);
        QTest::newRow("success") << Token::success << rgb(0x16A34A) << rgb(0x4ADE80);
        QTest::newRow("successBg") << Token::successBg << rgb(0xECFDF3) << rgb(0x143321);
        QTest::newRow("successText") << Token::successText << rgb(0x15803D) << rgb(0x86EFAC);
        QTest::newRow("warning") << Token::warning << rgb(0xD97706) << rgb(0xFBBF24);
        QTest::newRow("warningBg") << Token::warningBg << rgb(0xFFFBEB) << rgb(0x3A2910);
        QTest::newRow("warningText") << Token::warningText << rgb(0xB45309) << rgb(0xFDE68A);
    }

    void interfaceTokens() {
        QFETCH(Token, token);
        QFETCH(QColor, light);
        QFETCH(QColor, dark);
        // Both explicit lookups come before the test sets an appearance, so one of them asks for
        // the appearance that is not current. It passes only if the argument wins over the
        // process-wide setting.
        QCOMPARE(BurrowlyTheme::color(token, Appearance::light), light);
        QCOMPARE(BurrowlyTheme::color(token, Appearance::dark), dark);

        // The plain accessor follows the process-wide appearance at the moment of the call.
        BurrowlyTheme::setAppearance(Appearance::light);
        QCOMPARE(BurrowlyTheme::color(token), light);
        BurrowlyTheme::setAppearance(Appearance::dark);
        QCOMPARE(BurrowlyTheme::color(token), dark);
    }

    // The number is the count of rows typed in by hand. A new token needs a row in
    // interfaceTokens_data(), a pair in namedAccessorsResolveTheirToken() and a higher number
    // here.
    void everyTokenHasARow() {
        // Guards the table above against a token added to the theme without a row here.
        QCOMPARE(BurrowlyTheme::tokenCount, 25);
    }

    // Both appearances are needed to tell tokens apart. In light, background and card are both
    // white, so an accessor returning the wrong one of them would pass; in dark they are 0x171717
    // and 0x242426.
    void namedAccessorsResolveTheirToken_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void namedAccessorsResolveTheirToken() {
        QFETCH(Appearance, appearance);
        // Must come before the array: the accessors are called while it is being built and resolve
        // against the appearance set at that moment.
        BurrowlyTheme::setAppearance(appearance);
        const std::pair<QColor, Token> pairs[] = {
            {BurrowlyTheme::background(), Token::background},
            {BurrowlyTheme::surface(), Token::surface},
            {BurrowlyTheme::card(), Token::card},
            {BurrowlyTheme::muted(), Token::muted},
            {BurrowlyTheme::hover(), Token::hover},
            {BurrowlyTheme::selected(), Token::selected},
            {BurrowlyTheme::border(), Token::border},
            {BurrowlyTheme::strongBorder(), Token::strongBorder},
            {BurrowlyTheme::foreground(), Token::foreground},
            {BurrowlyTheme::secondaryForeground(), Token::secondaryForeground},
            {BurrowlyTheme::mutedForeground(), Token::mutedForeground},
            {BurrowlyTheme::primary(), Token::primary},
            {BurrowlyTheme::primaryHover(), Token::primaryHover},
            {BurrowlyTheme::primaryForeground(), Token::primaryForeground},
            {BurrowlyTheme::primaryTintedBg(), Token::primaryTintedBg},
            {BurrowlyTheme::primaryTintedText(), Token::primaryTintedText},
            {BurrowlyTheme::destructive(), Token::destructive},
            {BurrowlyTheme::destructiveBg(), Token::destructiveBg},
            {BurrowlyTheme::destructiveHoverBg(), Token::destructiveHoverBg},
            {BurrowlyTheme::success(), Token::success},
            {BurrowlyTheme::successBg(), Token::successBg},
            {BurrowlyTheme::successText(), Token::successText},
            {BurrowlyTheme::warning(), Token::warning},
            {BurrowlyTheme::warningBg(), Token::warningBg},
            {BurrowlyTheme::warningText(), Token::warningText},
        };
        // The loop below checks just the pairs that are listed, so a token left out would go
        // unnoticed without this count.
        QCOMPARE(std::size(pairs), std::size_t(BurrowlyTheme::tokenCount));
        for (const auto &[colour, token] : pairs)
            QCOMPARE(colour, BurrowlyTheme::color(token, appearance));
    }

    // The table stores pointers to the accessors, not their colours, so that mascotTokens() can
    // call the same accessor under both appearances. The Getter cast gives the value the exact
    // type of the column.
    void mascotTokens_data() {
        QTest::addColumn<Getter>("token");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("folderBack") << Getter(&BurrowlyTheme::folderBack) << rgb(0x193CB8);
        QTest::newRow("folderFront") << Getter(&BurrowlyTheme::folderFront) << rgb(0x2B7FFF);
        QTest::newRow("mouseFur") << Getter(&BurrowlyTheme::mouseFur) << rgb(0xF3B866);
        QTest::newRow("mouseInnerEar") << Getter(&BurrowlyTheme::mouseInnerEar) << rgb(0xFF9CAB);
        QTest::newRow("mouseCheek") << Getter(&BurrowlyTheme::mouseCheek) << rgb(0xFFF2DC);
        QTest::newRow("mouseEye") << Getter(&BurrowlyTheme::mouseEye) << rgb(0x162456);
        QTest::newRow("mouseNose") << Getter(&BurrowlyTheme::mouseNose) << rgb(0xEF6F88);
        QTest::newRow("bellGold") << Getter(&BurrowlyTheme::bellGold) << rgb(0xFFD24C);
        QTest::newRow("bellRim") << Getter(&BurrowlyTheme::bellRim) << rgb(0xF59E0B);
        QTest::newRow("bellClapper") << Getter(&BurrowlyTheme::bellClapper) << rgb(0xD97706);
        QTest::newRow("bellHighlight") << Getter(&BurrowlyTheme::bellHighlight) << rgb(0xFFF3B0);
        QTest::newRow("bellWave") << Getter(&BurrowlyTheme::bellWave) << rgb(0xFFBE2E);
    }

    // Mascot colours do not follow the appearance: the same expected value has to come back in
    // light and in dark.
    void mascotTokens() {
        QFETCH(Getter, token);
        QFETCH(QColor, expected);
        BurrowlyTheme::setAppearance(Appearance::light);
        QCOMPARE(token(), expected);
        BurrowlyTheme::setAppearance(Appearance::dark);
        QCOMPARE(token(), expected);
    }

    // The colours are those of interface tokens: new uses the primaryTinted pair, dispatched the
    // warning pair, drafted the success pair and failed destructiveBg with destructive. Replied
    // and dismissed share muted with mutedForeground, so they look alike.
    void statusColors_data() {
        QTest::addColumn<InboxStatus>("status");
        QTest::addColumn<Appearance>("appearance");
        QTest::addColumn<QColor>("bg");
        QTest::addColumn<QColor>("fg");
        QTest::newRow("new light") << InboxStatus::newItem << Appearance::light << rgb(0xEAF1FF)
                                   << rgb(0x193CB8);
        QTest::newRow("new dark") << InboxStatus::newItem << Appearance::dark << rgb(0x1C2B4D)
                                  << rgb(0x93C5FD);
        QTest::newRow("dispatched light")
            << InboxStatus::dispatched << Appearance::light << rgb(0xFFFBEB) << rgb(0xB45309);
        QTest::newRow("dispatched dark")
            << InboxStatus::dispatched << Appearance::dark << rgb(0x3A2910) << rgb(0xFDE68A);
        QTest::newRow("drafted light")
            << InboxStatus::drafted << Appearance::light << rgb(0xECFDF3) << rgb(0x15803D);
        QTest::newRow("drafted dark")
            << InboxStatus::drafted << Appearance::dark << rgb(0x143321) << rgb(0x86EFAC);
        QTest::newRow("failed light")
            << InboxStatus::failed << Appearance::light << rgb(0xFEF2F2) << rgb(0xDC2626);
        QTest::newRow("failed dark") << InboxStatus::failed << Appearance::dark << rgb(0x3D1B1E)
                                     << rgb(0xF87171);
        QTest::newRow("replied light")
            << InboxStatus::replied << Appearance::light << rgb(0xF4F4F5) << rgb(0x737373);
        QTest::newRow("replied dark")
            << InboxStatus::replied << Appearance::dark << rgb(0x2C2C2E) << rgb(0xA1A1AA);
        QTest::newRow("dismissed light")
            << InboxStatus::dismissed << Appearance::light << rgb(0xF4F4F5) << rgb(0x737373);
        QTest::newRow("dismissed dark")
            << InboxStatus::dismissed << Appearance::dark << rgb(0x2C2C2E) << rgb(0xA1A1AA);
    }

    void statusColors() {
        QFETCH(InboxStatus, status);
        QFETCH(Appearance, appearance);
        QFETCH(QColor, bg);
        QFETCH(QColor, fg);
        const BurrowlyTheme::StatusColors expected{bg, fg};
        // Asked before the appearance is switched, so in the dark rows the result has to come from
        // the argument while the process is still light. The second comparison covers the form
        // without an argument.
        QCOMPARE(BurrowlyTheme::statusColors(status, appearance), expected);
        BurrowlyTheme::setAppearance(appearance);
        QCOMPARE(BurrowlyTheme::statusColors(status), expected);
    }

    void hexSplitsChannels_data() {
        QTest::addColumn<quint32>("value");
        QTest::addColumn<qreal>("alpha");
        QTest::addColumn<int>("red");
        QTest::addColumn<int>("green");
        QTest::addColumn<int>("blue");
        QTest::addColumn<int>("alpha8");
        QTest::newRow("folderFront") << quint32(0x2B7FFF) << 1.0 << 0x2B << 0x7F << 0xFF << 255;
        QTest::newRow("red only") << quint32(0xFF0000) << 1.0 << 255 << 0 << 0 << 255;
        QTest::newRow("green only") << quint32(0x00FF00) << 1.0 << 0 << 255 << 0 << 255;
        QTest::newRow("blue only") << quint32(0x0000FF) << 1.0 << 0 << 0 << 255 << 255;
        // Half of 255 is 127.5, which is expected to round up to 128.
        QTest::newRow("half alpha") << quint32(0x123456) << 0.5 << 0x12 << 0x34 << 0x56 << 128;
        // The top byte is dropped and not read as alpha: 0xAB010203 gives 1, 2, 3 and stays fully
        // opaque.
        QTest::newRow("bits above 24 ignored") << quint32(0xAB010203) << 1.0 << 1 << 2 << 3 << 255;
    }

    void hexSplitsChannels() {
        QFETCH(quint32, value);
        QFETCH(qreal, alpha);
        QFETCH(int, red);
        QFETCH(int, green);
        QFETCH(int, blue);
        QFETCH(int, alpha8);
        const QColor c = BurrowlyTheme::hex(value, alpha);
        QCOMPARE(c.spec(), QColor::Rgb);
        QCOMPARE(c.red(), red);
        QCOMPARE(c.green(), green);
        QCOMPARE(c.blue(), blue);
        QCOMPARE(c.alpha(), alpha8);
        // Alpha is stored in 16 bits, so 0.5 comes back as 32768/65535, about 0.500008, and needs
        // a tolerance. The limit is still tight enough to reject 8-bit storage, where 128/255
        // would be about 0.502.
        QVERIFY(qAbs(c.alphaF() - alpha) < 1e-4);
    }

    void hexWithDefaultAlphaEqualsFolderFront() {
        QCOMPARE(BurrowlyTheme::hex(0x2B7FFF), BurrowlyTheme::folderFront());
    }

    void fonts_data() {
        QTest::addColumn<qreal>("size");
        QTest::addColumn<int>("weight");
        QTest::newRow("regular 12") << 12.0 << int(QFont::Normal);
        QTest::newRow("medium 10.5") << 10.5 << int(QFont::Medium);
        QTest::newRow("semibold 11.5") << 11.5 << int(QFont::DemiBold);
        QTest::newRow("bold 9.5") << 9.5 << int(QFont::Bold);
    }

    void fonts() {
        QFETCH(qreal, size);
        QFETCH(int, weight);
        // font() and tabularFont() have to agree on weight, family and size, so both go through
        // the same checks.
        for (const QFont &f : {BurrowlyTheme::font(size, QFont::Weight(weight)),
                               BurrowlyTheme::tabularFont(size, QFont::Weight(weight))}) {
            QCOMPARE(f.weight(), QFont::Weight(weight));
            QCOMPARE(f.family(), QGuiApplication::font().family());
            // One design point is one logical pixel at 96 dpi.
            QCOMPARE(f.pointSizeF(), size * 0.75);
            // The factor 0.75 is 72 points divided by 96 dots per inch, so a size of 12 becomes 9
            // points and 10.5 becomes 7.875. This line checks that the 96 really holds where the
            // test runs.
            QCOMPARE(QImage(10, 10, QImage::Format_ARGB32).logicalDpiY(), 96);
        }
        QCOMPARE(BurrowlyTheme::font(size).weight(), QFont::Normal);
    }

    void appearanceChangeRepaintsAndNotifies() {
        // The process starts dark; alone, no earlier cleanup has turned it light.
        BurrowlyTheme::setAppearance(Appearance::light);
        PaintCounter widget;
        widget.resize(40, 40);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        // Works off paint events still queued from showing the window, so that they are counted in
        // before and not mistaken for the repaint caused by the appearance change.
        QCoreApplication::processEvents();
        const int before = widget.paints;
        // Created after the switch to light, so that change is not recorded and the count starts
        // at zero.
        QSignalSpy spy(BurrowlyTheme::notifier(), &BurrowlyThemeNotifier::appearanceChanged);

        BurrowlyTheme::setAppearance(Appearance::dark);
        // The repaint arrives through the event loop some time after setAppearance() returns, so
        // the check is retried while events are processed. The signal count needs no such wait.
        QTRY_VERIFY(widget.paints > before);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<Appearance>(), Appearance::dark);

        // Setting the same value again is no change: no signal.
        BurrowlyTheme::setAppearance(Appearance::dark);
        QCOMPARE(spy.count(), 1);
    }

    void followsASource() {
        // A hand-driven source: it reports value when asked and keeps the handler it is given, so
        // the test can announce a change by calling that handler itself.
        struct Source : AppearanceSource {
            Appearance value = Appearance::dark;
            std::function<void(Appearance)> handler;
            Appearance current() const override { return value; }
            void setChangeHandler(std::function<void(Appearance)> h) override { handler = std::move(h); }
        } source;
        BurrowlyTheme::followAppearance(source);
        // The previous cleanup() left the theme light, so in a full run dark can only come from
        // the source's current value, taken over without any change being announced.
        QCOMPARE(BurrowlyTheme::appearance(), Appearance::dark);
        QVERIFY(source.handler);
        // The source's value field still says dark here, so the theme has to go by the appearance
        // passed to the handler and not ask current() again.
        source.handler(Appearance::light);
        QCOMPARE(BurrowlyTheme::appearance(), Appearance::light);
        QCOMPARE(BurrowlyTheme::background(), rgb(0xFFFFFF));
        source.handler(Appearance::dark);
        QCOMPARE(BurrowlyTheme::background(), rgb(0x171717));
    }
};

// QTEST_MAIN calls initMain() before it creates the application object, which is why the override
// is set there; initTestCase() would run after the application already exists.
QTEST_MAIN(TestBurrowlyTheme)
#include "tst_burrowlytheme.moc"
