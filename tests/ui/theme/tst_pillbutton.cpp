/*
 * Checks how PillButton reacts to pointer, keyboard and accessibility input and what it paints, by
 * driving real widgets and comparing grabbed pixels with colours computed from the theme. Most
 * tests place a button on a Host, often through makeFixture(), feed it events, then read its
 * state, its clicked signal or a pixel at a mapped position. Events go in by two routes: through
 * the QWindow, where Qt does its own routing, or straight to the widget, which needs no shown
 * window. The theme's appearance and the simulated pointer outlive a single test, so cleanup()
 * resets the first, and tests that depend on where the pointer is move it themselves.
 */
#include "ControlPixels.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SymbolImageView.h"
#include "ui/theme/TruncatingLabel.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>

using namespace Qt::StringLiterals;
using namespace controlpixels;

using Token = BurrowlyTheme::Token;
using Variant = PillButton::Variant;

namespace {

// One step of a pointer script, in the button's coordinates.
struct Step {
    // The kinds are separate values because the left and right buttons need different QTest calls;
    // move carries no button of its own.
    enum Kind { press, move, release, rightPress, rightRelease } kind;
    QPoint pos;
};

} // namespace

// These macros specialise a Qt template and so must stand at global scope, which is why the
// anonymous namespace closes before them and opens again after. They let addColumn() and QFETCH
// carry these types.
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(QList<Step>)
Q_DECLARE_METATYPE(Token)
Q_DECLARE_METATYPE(Variant)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Has no metatype declaration, so the data tables store it as an int and the test compares against
// int(State::...).
enum class State { rest, hovered, pressed };

// Hands the widget an enter event directly, with the point (2, 2) given in widget, window and
// global coordinates, so hover can be set without a shown window or a real pointer.
void sendEnter(QWidget *w) {
    QEnterEvent enter(QPointF(2, 2), w->mapTo(w->window(), QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(w, &enter);
}

// The counterpart of sendEnter(); a leave event carries no position, so a plain QEvent is enough.
void sendLeave(QWidget *w) {
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(w, &leave);
}

// The colour the button's fill must have at its centre over the host background.
QColor expectedFill(const QColor &fill, bool pressed) {
    // Darkening is applied to the fill first and the result is then laid over the background. A
    // fully transparent fill at rest, as the ghost variant has, therefore comes out as the
    // background itself.
    return over(pressed ? PillButton::blendedWithBlack(fill, PillButton::pressedDarkening) : fill,
                hostBackground());
}

} // namespace

// Qt Test runs the private slots as tests, calling a slot named x_data() first to fill the table
// that x() is then run with, once per row. The helpers sit in the plain private section, apart
// from the tests.
class TestPillButton : public QObject {
    Q_OBJECT

private:
    // An empty capsule 60 × 28 in a shown window, for fill and pointer tests.
    struct Fixture {
        // Held by pointer, so returning the Fixture by value leaves the Host at the same address
        // and the button's parent stays valid.
        std::unique_ptr<Host> host = std::make_unique<Host>();
        // Not owned here: the host deletes it as its QObject parent. The pointer dangles once a
        // test deletes the button itself.
        PillButton *button = nullptr;
        // QRect::center() rounds down, so a 60 × 28 button gives (29, 13).
        QPoint centre() const { return button->rect().center(); }
        // The host is the window, so the result can be passed to the QTest calls that take a
        // QWindow. With the button at (20, 20), the point (30, 14) becomes (50, 34).
        QPoint inWindow(QPoint p) const { return button->mapTo(host.get(), p); }
    };

    // Shows host and makes it the active window, so that keys reach its focus widget.
    static bool activate(QWidget *host) {
        // The order matters: a window has to be shown before it can be activated, and activation
        // is granted by the window system later, hence the wait. The result is false on a timeout,
        // which the callers check with QVERIFY.
        host->show();
        host->activateWindow();
        return QTest::qWaitForWindowActive(host);
    }

    // With show false the host stays hidden: the test then either sends events to the button
    // directly or calls activate() later. Tests that need windowHandle() straight away pass true.
    Fixture makeFixture(Variant variant, bool show) {
        Fixture f;
        f.button = new PillButton(QString(), std::nullopt, variant, 28, 30, f.host.get());
        // No layout manages the button, so its size is set by hand. With no title or symbol the
        // hint is just the padding on both sides: 2 × 30 = 60 wide, and 28 high.
        f.button->setGeometry(QRect(QPoint(20, 20), f.button->sizeHint()));
        if (show) {
            f.host->show();
            // A warning rather than QVERIFY, because that macro leaves the function with a bare
            // return, which does not compile in a function that returns a Fixture.
            if (!QTest::qWaitForWindowExposed(f.host.get()))
                qWarning("host window not exposed");
            // The simulated pointer stays where the previous test left it; park it on
            // the background so that no button starts out hovered.
            QTest::mouseMove(f.host->windowHandle(), QPoint(1, 1));
        }
        return f;
    }

private Q_SLOTS:
    // The appearance is shared by the whole process. Qt Test calls this after every test and every
    // data row, also when a check failed and the test returned early, so a test that switches to
    // dark cannot affect the next one.
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    // Pointer scripts delivered as window-system events, so Qt's own grab, enter and
    // leave handling is part of what is tested.
    void clickRules_data() {
        QTest::addColumn<QList<Step>>("script");
        QTest::addColumn<int>("clicks");
        // The button covers x 0 to 59 and y 0 to 27, so the first two points are inside it and the
        // third is level with it but well to the right.
        const QPoint in(30, 14);
        const QPoint in2(50, 10);
        const QPoint out(120, 14);
        QTest::newRow("press and release inside") << QList<Step>{{Step::press, in}, {Step::release, in}} << 1;
        QTest::newRow("press, move inside, release inside")
            << QList<Step>{{Step::press, in}, {Step::move, in2}, {Step::release, in2}} << 1;
        QTest::newRow("press, drag out, release outside")
            << QList<Step>{{Step::press, in}, {Step::move, out}, {Step::release, out}} << 0;
        // Without a move in between, the button has to judge by the position of the release
        // itself.
        QTest::newRow("press inside, release outside without a move")
            << QList<Step>{{Step::press, in}, {Step::release, out}} << 0;
        // Leaving cancels the press for good; coming back with the mouse button still down does
        // not arm it again.
        QTest::newRow("press, leave, come back, release inside")
            << QList<Step>{{Step::press, in}, {Step::move, out}, {Step::move, in}, {Step::release, in}} << 0;
        // Together with the next row this pins the edge: in a width of 60, x = 60 is the first
        // column outside and x = 59 the last one inside.
        QTest::newRow("release one pixel past the right edge")
            << QList<Step>{{Step::press, in}, {Step::release, QPoint(60, 14)}} << 0;
        QTest::newRow("release on the last pixel column")
            << QList<Step>{{Step::press, in}, {Step::release, QPoint(59, 14)}} << 1;
        // The host receives the press, and Qt keeps sending the pointer to the widget that was
        // pressed until the release, so the button has no press of its own to complete.
        QTest::newRow("press outside, release inside")
            << QList<Step>{{Step::press, out}, {Step::move, in}, {Step::release, in}} << 0;
        // The second press is at another point, so this also shows that a completed click leaves
        // the button ready for the next.
        QTest::newRow("two clicks") << QList<Step>{{Step::press, in},
                                                   {Step::release, in},
                                                   {Step::press, in2},
                                                   {Step::release, in2}}
                                    << 2;
        QTest::newRow("right button") << QList<Step>{{Step::rightPress, in}, {Step::rightRelease, in}} << 0;
    }

    // Replays one script against a fresh button. The spy is attached before the first event, so
    // its count covers the whole script.
    void clickRules() {
        QFETCH(QList<Step>, script);
        QFETCH(int, clicks);
        Fixture f = makeFixture(Variant::primary, true);
        QSignalSpy spy(f.button, &PillButton::clicked);
        QWindow *window = f.host->windowHandle();
        QVERIFY(window);
        for (const Step &step : std::as_const(script)) {
            // Steps are written in button coordinates but delivered to the window. Points outside
            // the button map just as well, for instance (120, 14) to (140, 34).
            const QPoint p = f.inWindow(step.pos);
            switch (step.kind) {
            case Step::press:
                QTest::mousePress(window, Qt::LeftButton, {}, p);
                break;
            case Step::move:
                QTest::mouseMove(window, p);
                break;
            case Step::release:
                QTest::mouseRelease(window, Qt::LeftButton, {}, p);
                break;
            case Step::rightPress:
                QTest::mousePress(window, Qt::RightButton, {}, p);
                break;
            case Step::rightRelease:
                QTest::mouseRelease(window, Qt::RightButton, {}, p);
                break;
            }
        }
        QCOMPARE(spy.count(), clicks);
        // However the script ended, a release must not leave the button looking held.
        QVERIFY(!f.button->isPressed());
    }

    // Presses that land on the symbol or the title belong to the button as well.
    void clicksOnTheContentCount() {
        Host host;
        auto *button = new PillButton(u"发送回复"_s, u"paperplane"_s, Variant::primary, 29, 14, &host);
        button->setGeometry(QRect(QPoint(20, 20), button->sizeHint()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        int calls = 0;
        connect(button, &PillButton::clicked, this, [&calls] { ++calls; });
        QWindow *window = host.windowHandle();
        // Taken from the children's own geometry, so the clicks stay on the symbol and the title
        // whatever the font metrics are.
        const QPoint onIcon = button->iconView()->mapTo(&host, button->iconView()->rect().center());
        const QPoint onTitle = button->titleLabel()->mapTo(&host, button->titleLabel()->rect().center());
        QTest::mouseClick(window, Qt::LeftButton, {}, onIcon);
        QTest::mouseClick(window, Qt::LeftButton, {}, onTitle);
        QCOMPARE(calls, 2);
        QTest::mousePress(window, Qt::LeftButton, {}, onTitle);
        // The pointer is over the label, yet the pressed state has to show up on the button.
        QVERIFY(button->isPressed());
        // The button spans rows 20 to 48 of the window, so y = 70 is below it and the press is
        // given up. The count must stay at the 2 from the clicks above.
        QTest::mouseMove(window, QPoint(230, 70));
        QTest::mouseRelease(window, Qt::LeftButton, {}, QPoint(230, 70));
        QCOMPARE(calls, 2);
    }

    void leavingWhileHeldCancelsThePress() {
        Fixture f = makeFixture(Variant::secondary, true);
        QWindow *window = f.host->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, f.inWindow(f.centre()));
        QVERIFY(f.button->isPressed());
        // x = 150 is far past the button's 60 columns. The move happens with the button still
        // held, so it has to end both the press and the hover.
        QTest::mouseMove(window, f.inWindow(QPoint(150, 10)));
        QVERIFY(!f.button->isPressed());
        QVERIFY(!f.button->isHovered());
        QTest::mouseMove(window, f.inWindow(f.centre()));
        // Back inside: hovered again, but the press stays cancelled and the fill is the
        // plain hover colour, not the darkened one.
        QVERIFY(f.button->isHovered());
        QVERIFY(!f.button->isPressed());
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::hover(), false));
        // Ends the press that is still held, so that the simulated mouse does not enter the next
        // test with a button down.
        QTest::mouseRelease(window, Qt::LeftButton, {}, f.inWindow(f.centre()));
    }

    void pointerHoverFollowsTheWindowSystem() {
        Fixture f = makeFixture(Variant::primary, true);
        QWindow *window = f.host->windowHandle();
        // (5, 5) is above and to the left of the button, which starts at (20, 20), so the next
        // move is a true entry from outside.
        QTest::mouseMove(window, QPoint(5, 5));
        QVERIFY(!f.button->isHovered());
        QTest::mouseMove(window, f.inWindow(f.centre()));
        // Enter and leave may be processed a little after the move, so the check is repeated while
        // the event loop runs. The pixel is grabbed only once the hover state has settled.
        QTRY_VERIFY(f.button->isHovered());
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::primaryHover(), false));
        QTest::mouseMove(window, QPoint(5, 5));
        QTRY_VERIFY(!f.button->isHovered());
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::primary(), false));
    }

    void fillByVariantAndState_data() {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("fill");
        // Pinned to the light appearance, the one cleanup() restores after each test, because the
        // table is filled before the test body paints anything.
        const auto c = [](Token t) { return BurrowlyTheme::color(t, Appearance::light); };
        // There is no column for the pressed colour: a pressed button uses the hover fill, which
        // expectedFill() then darkens.
        struct Row {
            const char *name;
            Variant variant;
            QColor rest;
            QColor hovered;
        };
        const Row rows[] = {
            {"primary", Variant::primary, c(Token::primary), c(Token::primaryHover)},
            {"secondary", Variant::secondary, c(Token::muted), c(Token::hover)},
            {"outline", Variant::outline, c(Token::card), c(Token::muted)},
            {"ghost", Variant::ghost, QColor(Qt::transparent), c(Token::muted)},
            {"destructive", Variant::destructive, c(Token::destructiveBg), c(Token::destructiveHoverBg)},
            {"tinted", Variant::tinted, c(Token::primaryTintedBg), c(Token::selected)},
        };
        // Each variant yields three rows. For primary they expect the primary colour, then
        // primaryHover, then primaryHover again, which the test darkens because the state is
        // pressed.
        for (const Row &row : rows) {
            QTest::addRow("%s at rest", row.name) << row.variant << false << int(State::rest) << row.rest;
            QTest::addRow("%s hovered", row.name)
                << row.variant << false << int(State::hovered) << row.hovered;
            QTest::addRow("%s pressed", row.name)
                << row.variant << false << int(State::pressed) << row.hovered;
        }
        // The highlight overrides every variant's own fill.
        QTest::newRow("highlighted primary at rest")
            << Variant::primary << true << int(State::rest) << c(Token::primaryTintedBg);
        // A highlighted button takes the same fills as the tinted variant: primaryTintedBg at rest
        // and selected when hovered or pressed.
        QTest::newRow("highlighted ghost hovered")
            << Variant::ghost << true << int(State::hovered) << c(Token::selected);
        QTest::newRow("highlighted destructive pressed")
            << Variant::destructive << true << int(State::pressed) << c(Token::selected);
    }

    void fillByVariantAndState() {
        QFETCH(Variant, variant);
        QFETCH(bool, highlighted);
        QFETCH(int, state);
        QFETCH(QColor, fill);
        // The host stays hidden, so hover and press come only from the events sent below and not
        // from wherever the pointer happens to be.
        Fixture f = makeFixture(variant, false);
        f.button->setActiveHighlight(highlighted);
        // The pressed state needs the enter event as well, since its expected colour is built on
        // the hover fill.
        if (state != int(State::rest))
            sendEnter(f.button);
        if (state == int(State::pressed))
            QTest::mousePress(f.button, Qt::LeftButton, {}, f.centre());
        QCOMPARE(f.button->isHovered(), state != int(State::rest));
        QCOMPARE(f.button->isPressed(), state == int(State::pressed));
        // Sampled at the centre, away from the capsule's antialiased edge. The fixture has no
        // title or symbol that could cover the fill there.
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(fill, state == int(State::pressed)));
        // Leaving clears hover and press alike.
        sendLeave(f.button);
        QVERIFY(!f.button->isHovered());
        QVERIFY(!f.button->isPressed());
    }

    // Secondary and ghost stand for the unstroked variants, one with a fill and one that is
    // transparent at rest.
    void onlyTheOutlineIsStroked_data() {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<bool>("stroked");
        QTest::newRow("outline") << Variant::outline << true;
        QTest::newRow("secondary") << Variant::secondary << false;
        QTest::newRow("ghost") << Variant::ghost << false;
    }

    void onlyTheOutlineIsStroked() {
        QFETCH(Variant, variant);
        QFETCH(bool, stroked);
        Fixture f = makeFixture(variant, false);
        const QImage image = grabImage(f.host.get());
        // The capsule is inset by half a pixel, so its stroke covers exactly the first
        // pixel column at mid height, where the fill covers only half of it.
        const QPoint edge = f.inWindow(QPoint(0, f.button->height() / 2));
        // Taken from the button rather than from a token, since this test is about the edge and
        // not about which fill a variant has.
        const QColor fill = f.button->fillColor().resolve();
        QColor halfFill = fill;
        // The fill starts at x = 0.5 and so covers half of column 0, which antialiasing renders as
        // half the alpha: 1.0 becomes 0.5, and the ghost's 0 stays 0, leaving the plain
        // background.
        halfFill.setAlphaF(fill.alphaF() * 0.5f);
        const QColor under = over(halfFill, hostBackground());
        // The order is fill first, stroke on top. The strokeless variants must show the
        // half-covered fill and nothing else.
        QCOMPARE_PIXEL(image, edge, stroked ? over(BurrowlyTheme::strongBorder(), under) : under);
        // The column just left of the button has to be untouched, so no part of the capsule or its
        // stroke spills out.
        QCOMPARE_PIXEL(image, f.inWindow(QPoint(-1, f.button->height() / 2)), hostBackground());
    }

    void disabledButtonIsFadedInertAndNeverDarkens() {
        Fixture f = makeFixture(Variant::primary, true);
        int calls = 0;
        connect(f.button, &PillButton::clicked, this, [&calls] { ++calls; });
        // Disabled after the window is up, so the change has to repaint a button that is already
        // visible.
        f.button->setEnabled(false);
        // The opacity applies to the button as a whole, so the expected colour is the fill faded
        // towards the host background.
        const QColor faded =
            atOpacity(BurrowlyTheme::primary(), PillButton::disabledOpacity, hostBackground());
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()), faded);

        QWindow *window = f.host->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, f.inWindow(f.centre()));
        QVERIFY(!f.button->isPressed());
        // The pointer came in with the press, so the button is hovered: it shows the
        // faded hover fill, not a darkened one.
        QVERIFY(f.button->isHovered());
        QCOMPARE_PIXEL(
            grabImage(f.host.get()), f.inWindow(f.centre()),
            atOpacity(BurrowlyTheme::primaryHover(), PillButton::disabledOpacity, hostBackground()));
        // Balances the press above, so the direct click that follows starts with no mouse button
        // down.
        QTest::mouseRelease(window, Qt::LeftButton, {}, f.inWindow(f.centre()));
        // Direct delivery too, as if Qt had routed the press to the disabled widget.
        QTest::mouseClick(f.button, Qt::LeftButton, {}, f.centre());
        QCOMPARE(calls, 0);

        f.button->setEnabled(true);
        // The pointer is still over the button, so it returns to the full-strength hover fill and
        // not to the rest fill.
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::primaryHover(), false));
        // The same direct click as before now counts, which shows that the earlier zero came from
        // the disabled state and not from the way the event was sent.
        QTest::mouseClick(f.button, Qt::LeftButton, {}, f.centre());
        QCOMPARE(calls, 1);
    }

    // A button, enabled or not, keeps its presses: the row around it must not see them.
    void pressesDoNotReachTheParent_data() {
        QTest::addColumn<bool>("enabled");
        QTest::newRow("enabled") << true;
        QTest::newRow("disabled") << false;
    }

    void pressesDoNotReachTheParent() {
        QFETCH(bool, enabled);
        // Stands in for a list row. Qt passes a mouse press that a child ignores on to its parent,
        // so the counter rises if the button lets one through.
        struct Row : Host {
            int presses = 0;
            void mousePressEvent(QMouseEvent *) override { ++presses; }
        } row;
        auto *button = new PillButton(u"忽略"_s, std::nullopt, Variant::outline, 28, 12, &row);
        button->setGeometry(QRect(QPoint(20, 20), button->sizeHint()));
        button->setEnabled(enabled);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QTest::mouseClick(row.windowHandle(), Qt::LeftButton, {}, button->mapTo(&row, QPoint(10, 10)));
        QCOMPARE(row.presses, 0);
        // The control case: a press on the bare host must be counted, otherwise the zero above
        // would prove nothing.
        QTest::mouseClick(row.windowHandle(), Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(row.presses, 1);
    }

    void contentColourByVariant_data() {
        QTest::addColumn<Variant>("variant");
        QTest::addColumn<bool>("highlighted");
        QTest::addColumn<Token>("content");
        QTest::newRow("primary") << Variant::primary << false << Token::primaryForeground;
        QTest::newRow("secondary") << Variant::secondary << false << Token::foreground;
        QTest::newRow("outline") << Variant::outline << false << Token::foreground;
        QTest::newRow("ghost") << Variant::ghost << false << Token::secondaryForeground;
        QTest::newRow("destructive") << Variant::destructive << false << Token::destructive;
        QTest::newRow("tinted") << Variant::tinted << false << Token::primaryTintedText;
        // The highlight replaces the content colour as it does the fill, whatever the variant, so
        // both highlighted rows expect the same token.
        QTest::newRow("highlighted primary") << Variant::primary << true << Token::primaryTintedText;
        QTest::newRow("highlighted ghost") << Variant::ghost << true << Token::primaryTintedText;
    }

    // The symbol is painted in the content colour: some pixel of the paw's solid pad
    // must be exactly that colour over the fill.
    void contentColourByVariant() {
        QFETCH(Variant, variant);
        QFETCH(bool, highlighted);
        QFETCH(Token, content);
        Host host;
        // Built as a secondary button and switched afterwards: the setters must recolour.
        auto *button = new PillButton(u"桌宠"_s, u"pawprint.fill"_s, Variant::secondary, 26, 9, &host);
        button->setVariant(variant);
        button->setActiveHighlight(highlighted);
        button->setGeometry(QRect(QPoint(10, 10), button->sizeHint()));
        QCOMPARE(button->titleLabel()->textColor().resolve(), BurrowlyTheme::color(content));

        const QImage image = grabImage(&host);
        // Built from the back to the front: the fill may be translucent, so it is laid over the
        // host first and the content colour over that.
        const QColor expected =
            over(BurrowlyTheme::color(content), over(button->fillColor().resolve(), hostBackground()));
        // Maps the symbol's rectangle into host coordinates, the ones the grabbed image is
        // searched in.
        const QRect icon(button->iconView()->mapTo(&host, QPoint(0, 0)), button->iconView()->size());
        // One matching pixel is enough, because antialiased edges hold mixed colours that match
        // nothing. A distance of up to 2 is accepted to absorb rounding.
        bool found = false;
        // The bounds use <= because bottom() and right() of a QRect are the last pixels inside.
        // Both loops must stop on found, as the next assignment would overwrite a true result with
        // false.
        for (int y = icon.top(); y <= icon.bottom() && !found; ++y) {
            for (int x = icon.left(); x <= icon.right() && !found; ++x)
                found = channelDistance(image.pixelColor(x, y), expected) <= 2;
        }
        QVERIFY2(found, qPrintable(u"no pixel of the symbol is "_s + describe(expected)));
    }

    void contentLayout_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<std::optional<QString>>("symbol");
        QTest::addColumn<qreal>("height");
        QTest::addColumn<qreal>("padding");
        QTest::addColumn<bool>("iconShown");
        QTest::addColumn<bool>("titleShown");
        // A typed variable, since the values streamed into a row must have exactly the column's
        // type and std::nullopt is a type of its own.
        const std::optional<QString> none;
        QTest::newRow("neither: an empty capsule") << QString() << none << 28.0 << 12.0 << false << false;
        // This row and the next differ in height alone, 26 against 28, and so fall on either side
        // of the step in symbol size.
        QTest::newRow("symbol only, small")
            << QString() << std::optional(u"xmark"_s) << 26.0 << 7.0 << true << false;
        QTest::newRow("symbol only, large")
            << QString() << std::optional(u"xmark"_s) << 28.0 << 7.0 << true << false;
        QTest::newRow("title only") << u"处理"_s << none << 24.0 << 10.0 << false << true;
        QTest::newRow("both") << u"网页"_s << std::optional(u"arrow.up.right"_s) << 25.0 << 9.0 << true
                              << true;
        // A name that yields no symbol must behave as if none had been given: no icon and no
        // spacing in front of the title.
        QTest::newRow("unknown symbol is hidden")
            << u"发送"_s << std::optional(u"no.such.symbol"_s) << 29.0 << 14.0 << false << true;
    }

    void contentLayout() {
        QFETCH(QString, title);
        QFETCH(std::optional<QString>, symbol);
        QFETCH(qreal, height);
        QFETCH(qreal, padding);
        QFETCH(bool, iconShown);
        QFETCH(bool, titleShown);
        Host host;
        auto *button = new PillButton(title, symbol, Variant::outline, height, padding, &host);
        const int pad = int(padding);
        // Heights up to 26 use 11.5 points and greater ones 12.5. The rows with 24, 25 and 26 take
        // the small size, those with 28 and 29 the large.
        const int side = SymbolImageView::sideForPointSize(height <= 26 ? 11.5 : 12.5);
        // The host is not shown yet, so isVisible() would be false throughout; isVisibleTo() tells
        // whether the child would appear along with the button.
        QCOMPARE(button->iconView()->isVisibleTo(button), iconShown);
        QCOMPARE(button->titleLabel()->isVisibleTo(button), titleShown);
        QCOMPARE(button->titleLabel()->font().pointSizeF(),
                 BurrowlyTheme::font(height <= 26 ? 11.5 : 12.5).pointSizeF());

        // Rebuilds the expected width from its parts: padding on both sides, then the symbol, the
        // spacing and the title as present. The empty capsule with a padding of 12 gives 24.
        int width = 2 * pad;
        if (iconShown)
            width += side;
        // Spacing belongs between the two parts, so it counts only when both are there.
        if (iconShown && titleShown)
            width += PillButton::stackSpacing;
        if (titleShown)
            width += button->titleLabel()->sizeHint().width();
        QCOMPARE(button->sizeHint(), QSize(width, int(height)));

        button->setGeometry(QRect(QPoint(0, 0), button->sizeHint()));
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(button->height(), int(height));
        int x = pad;
        if (iconShown) {
            QCOMPARE(button->iconView()->geometry().left(), x);
            // Centred vertically in the capsule.
            QVERIFY(qAbs(button->iconView()->geometry().center().y() * 2 - (int(height) - 1)) <= 1);
            // Steps past the symbol to where the title has to begin; without a title the value
            // goes unused.
            x += side + PillButton::stackSpacing;
        }
        if (titleShown) {
            QCOMPARE(button->titleLabel()->geometry().left(), x);
            // QRect::right() is the last column inside, hence the extra 1: with a padding of 10
            // the title ends at column width - 11, leaving 10 free.
            QCOMPARE(button->titleLabel()->geometry().right(), width - pad - 1);
        }
    }

    // Walks one button through symbol only, both, title only and empty again. The size hint is
    // read right after each setter, so it has to be up to date without an event loop.
    void settersRelayOutTheContent() {
        Host host;
        auto *button = new PillButton(QString(), u"paperplane"_s, Variant::primary, 29, 14, &host);
        const int iconOnly = button->sizeHint().width();
        button->setTitleText(u"发送回复"_s);
        QVERIFY(button->titleLabel()->isVisibleTo(button));
        QCOMPARE(button->titleLabel()->text(), u"发送回复"_s);
        // Adding the title must bring the spacing and the width of the text itself.
        QVERIFY(button->sizeHint().width() > iconOnly + PillButton::stackSpacing);
        button->setSymbolName(std::nullopt);
        QVERIFY(!button->iconView()->isVisibleTo(button));
        // 28 is the padding of 14 on both sides; nothing may remain of the symbol's width or its
        // spacing.
        QCOMPARE(button->sizeHint().width(), 28 + button->titleLabel()->sizeHint().width());
        button->setSymbolName(u"bogus"_s);
        QVERIFY(!button->iconView()->isVisibleTo(button));
        QVERIFY(!button->iconView()->hasSymbol());
        button->setTitleText(QString());
        QCOMPARE(button->sizeHint().width(), 28);
    }

    void squeezedTitleEndsInAnEllipsis() {
        // Wide enough to hold the button at its full size hint, which the second half of the test
        // gives it.
        Host host(QSize(400, 60));
        auto *button =
            new PillButton(u"查看全部 (128) 条消息"_s, std::nullopt, Variant::outline, 28, 12, &host);
        // Half the preferred width cannot hold the whole title, so the label is forced to shorten
        // it.
        button->setGeometry(0, 0, button->sizeHint().width() / 2, 28);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        // displayedText() is what the label shows after shortening, while titleText() keeps the
        // full string, so the two can be compared.
        const QString shown = button->titleLabel()->displayedText();
        QVERIFY2(shown.endsWith(u'…'), qPrintable(shown));
        QVERIFY(shown.size() < button->titleText().size());
        button->resize(button->sizeHint());
        // Retried because the label may get its new width, and with it its full text, only when
        // the event loop runs.
        QTRY_COMPARE(button->titleLabel()->displayedText(), button->titleText());
    }

    // Receivers commonly rebuild the view that holds the button.
    void receiverMayDeleteTheButton() {
        Fixture f = makeFixture(Variant::primary, false);
        // A QPointer turns null when its object is destroyed, which is how the test can tell that
        // the deletion took place.
        QPointer<PillButton> guard(f.button);
        // Captured by value for the slot. After the release both this pointer and f.button dangle,
        // and the host no longer has the child, so it is not deleted twice.
        PillButton *raw = f.button;
        int calls = 0;
        connect(f.button, &PillButton::clicked, this, [&calls, raw] {
            ++calls;
            delete raw;
        });
        QTest::mousePress(raw, Qt::LeftButton, {}, QPoint(10, 10));
        // The slot deletes the button while the button is still inside its own release handling,
        // so nothing there may touch a member once clicked has been emitted.
        QTest::mouseRelease(raw, Qt::LeftButton, {}, QPoint(10, 10));
        QCOMPARE(calls, 1);
        QVERIFY(guard.isNull());
    }

    // A press still held when the button is disabled for a while and enabled again
    // completes on release; in between it neither darkens nor fires.
    void pressOutlivesADisabledSpell() {
        Fixture f = makeFixture(Variant::primary, true);
        QSignalSpy spy(f.button, &PillButton::clicked);
        QWindow *window = f.host->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, {}, f.inWindow(f.centre()));
        f.button->setEnabled(false);
        // The press brought the pointer in, so the hover fill is expected, faded but not darkened,
        // although the mouse button is still down.
        QCOMPARE_PIXEL(
            grabImage(f.host.get()), f.inWindow(f.centre()),
            atOpacity(BurrowlyTheme::primaryHover(), PillButton::disabledOpacity, hostBackground()));
        f.button->setEnabled(true);
        QVERIFY(f.button->isPressed());
        QTest::mouseRelease(window, Qt::LeftButton, {}, f.inWindow(f.centre()));
        QCOMPARE(spy.count(), 1);
    }

    void keyboardActivation_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("enabled");
        // Each key gives two rows, one enabled and one disabled. The enabled flag also decides the
        // expected number of clicks, 1 or 0.
        const std::pair<const char *, Qt::Key> keys[] = {
            {"space", Qt::Key_Space}, {"return", Qt::Key_Return}, {"keypad enter", Qt::Key_Enter}};
        for (const auto &[name, key] : keys) {
            QTest::addRow("%s", name) << int(key) << true;
            QTest::addRow("%s, disabled", name) << int(key) << false;
        }
    }

    void keyboardActivation() {
        QFETCH(int, key);
        QFETCH(bool, enabled);
        Fixture f = makeFixture(Variant::primary, false);
        f.button->setEnabled(enabled);
        QSignalSpy spy(f.button, &PillButton::clicked);
        // Shows the host that makeFixture() left hidden. Key events sent to a window reach a focus
        // widget only while that window is active.
        QVERIFY(activate(f.host.get()));
        QTest::keyClick(f.host.get(), Qt::Key_Tab);
        // Tab skips disabled widgets, so the button ends up with the focus exactly when it is
        // enabled.
        QCOMPARE(f.button->hasFocus(), enabled);
        // Sent to the window, so Qt itself picks the receiver: the focused button, or something
        // else when the button is disabled.
        QTest::keyClick(f.host->windowHandle(), Qt::Key(key));
        // Even sent straight to it, a key does nothing to a disabled button.
        if (!enabled)
            QTest::keyClick(f.button, Qt::Key(key));
        QCOMPARE(spy.count(), enabled ? 1 : 0);
        QVERIFY(!f.button->isPressed());
    }

    // Space presses on the way down and fires on the way up, like a pointer; Escape in
    // between lets go without firing.
    void spaceHeldPressesAndEscapeCancels() {
        Fixture f = makeFixture(Variant::secondary, false);
        QSignalSpy spy(f.button, &PillButton::clicked);
        QVERIFY(activate(f.host.get()));
        // makeFixture() parks the pointer only when it shows the host, so it is done here. A
        // hovering pointer would change the fill compared below.
        QTest::mouseMove(f.host->windowHandle(), QPoint(1, 1));
        QTest::keyClick(f.host.get(), Qt::Key_Tab);
        QVERIFY(f.button->hasFocus());
        QWindow *window = f.host->windowHandle();
        QTest::keyPress(window, Qt::Key_Space);
        QVERIFY(f.button->isPressed());
        // Without hover, the keyboard press darkens the rest fill, muted, and not the hover fill
        // that a pointer press builds on.
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::muted(), true));
        QTest::keyClick(window, Qt::Key_Escape);
        QVERIFY(!f.button->isPressed());
        // The release still arrives after Escape, and with no press left to complete it must not
        // fire.
        QTest::keyRelease(window, Qt::Key_Space);
        QCOMPARE(spy.count(), 0);
        // A full press and release afterwards fires once, so the cancelling does not linger.
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(spy.count(), 1);
    }

    // The ring is the keyboard's: focus that comes with the window, a click, or a press
    // on a button that already has the focus leaves the look exactly as it was.
    void focusRingShowsOnlyForTheKeyboard() {
        Host host;
        auto *first = new PillButton(QString(), std::nullopt, Variant::primary, 28, 30, &host);
        auto *second = new PillButton(QString(), std::nullopt, Variant::primary, 28, 30, &host);
        // Each button is 60 wide, so they cover columns 20 to 79 and 120 to 179 and do not
        // overlap.
        first->setGeometry(QRect(QPoint(20, 20), first->sizeHint()));
        second->setGeometry(QRect(QPoint(120, 20), second->sizeHint()));
        QVERIFY(activate(&host));
        QWindow *window = host.windowHandle();
        QTest::mouseMove(window, QPoint(1, 1));
        // Activation hands the focus to the first button, but not by keyboard.
        QTRY_VERIFY(first->hasFocus());
        QVERIFY(!first->showsFocusRing());
        // The reference picture, with no ring, no hover and no press. Later grabs are compared
        // with it as a whole, so any leftover change fails.
        const QImage plain = grabImage(&host);
        // The straight top run of the ring, and the gap that keeps it apart from a fill
        // of its own colour.
        const auto ringPixel = [](PillButton *b) { return b->mapTo(b->window(), QPoint(30, 0)); };
        // x = 30 is the middle of a 60-wide capsule, clear of the rounded ends. Row 0 is sampled
        // for the ring and row 2 for the gap.
        const auto gapPixel = [](PillButton *b) { return b->mapTo(b->window(), QPoint(30, 2)); };
        QCOMPARE_PIXEL(plain, gapPixel(first), over(BurrowlyTheme::primary(), hostBackground()));

        QTest::mouseClick(window, Qt::LeftButton, {}, second->mapTo(&host, second->rect().center()));
        // Clicking the second button must not take the focus away from the first.
        QVERIFY(first->hasFocus());
        // Moves the pointer off the button, since the hover fill would make the picture differ
        // from the reference.
        QTest::mouseMove(window, QPoint(1, 1));
        QCOMPARE(grabImage(&host), plain);

        // From the first button, which has had the focus since activation, Tab goes on to the
        // second, this time by keyboard.
        QTest::keyClick(&host, Qt::Key_Tab);
        QVERIFY(second->hasFocus());
        QVERIFY(second->showsFocusRing());
        QVERIFY(!first->showsFocusRing());
        QImage image = grabImage(&host);
        QCOMPARE_PIXEL(image, ringPixel(second), over(BurrowlyTheme::primary(), hostBackground()));
        QCOMPARE_PIXEL(image, gapPixel(second), hostBackground());
        QCOMPARE_PIXEL(image, gapPixel(first), over(BurrowlyTheme::primary(), hostBackground()));

        // With just two buttons, another Tab wraps round to the first, and the ring must move
        // along with the focus.
        QTest::keyClick(&host, Qt::Key_Tab);
        QVERIFY(first->showsFocusRing());
        QVERIFY(!second->showsFocusRing());
        image = grabImage(&host);
        QCOMPARE_PIXEL(image, gapPixel(first), hostBackground());
        QCOMPARE_PIXEL(image, gapPixel(second), over(BurrowlyTheme::primary(), hostBackground()));

        QTest::mousePress(window, Qt::LeftButton, {}, first->mapTo(&host, first->rect().center()));
        QVERIFY(first->hasFocus());
        // The press removes the ring but not the focus, so the two cannot be treated as one state.
        QVERIFY(!first->showsFocusRing());
        QTest::mouseRelease(window, Qt::LeftButton, {}, first->mapTo(&host, first->rect().center()));
        QTest::mouseMove(window, QPoint(1, 1));
        QCOMPARE(grabImage(&host), plain);
    }

    void accessibleName_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("toolTip");
        QTest::addColumn<QString>("explicitName");
        QTest::addColumn<QString>("name");
        QTest::newRow("title") << u"发送回复"_s << QString() << QString() << u"发送回复"_s;
        QTest::newRow("tool tip without a title")
            << QString() << u"刷新 Inbox"_s << QString() << u"刷新 Inbox"_s;
        QTest::newRow("title over tool tip")
            << u"桌宠"_s << u"开启或隐藏桌面小鼠宠物"_s << QString() << u"桌宠"_s;
        QTest::newRow("explicit name over tool tip")
            << QString() << u"拟稿设置"_s << u"Draft settings"_s << u"Draft settings"_s;
        QTest::newRow("explicit name over title")
            << u"网页"_s << QString() << u"Open in browser"_s << u"Open in browser"_s;
        // With a symbol but no text from any source the name is empty; the symbol's own name is
        // not used in its place.
        QTest::newRow("neither") << QString() << QString() << QString() << QString();
    }

    // What assistive technology reads: a push button named by its title, else by its
    // tool tip, unless it was named explicitly, whichever of the three came first.
    void accessibleName() {
        QFETCH(QString, title);
        QFETCH(QString, toolTip);
        QFETCH(QString, explicitName);
        QFETCH(QString, name);
        Host host;
        auto *button = new PillButton(title, u"gearshape"_s, Variant::ghost, 26, 7, &host);
        // Set before the tool tip on purpose: the tool tip that follows must not replace a name
        // given explicitly.
        if (!explicitName.isEmpty())
            button->setAccessibleName(explicitName);
        button->setToolTip(toolTip);
        // Qt keeps and owns this interface, so the test must not delete it.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::Button);
        QCOMPARE(iface->text(QAccessible::Name), name);
    }

    void accessibleNameFollowsTitleAndToolTipUntilSet() {
        Host host;
        auto *button = new PillButton(QString(), u"arrow.clockwise"_s, Variant::ghost, 26, 7, &host);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY(iface);
        // Queries the interface anew on every call, so each check sees the effect of the setter
        // just before it.
        const auto name = [iface] { return iface->text(QAccessible::Name); };
        QCOMPARE(name(), QString());
        button->setToolTip(u"刷新 Inbox"_s);
        QCOMPARE(name(), u"刷新 Inbox"_s);
        button->setTitleText(u"刷新"_s);
        QCOMPARE(name(), u"刷新"_s);
        // Clearing the title has to bring back the tool tip set earlier, so the button may not
        // lose track of it while a title is present.
        button->setTitleText(QString());
        QCOMPARE(name(), u"刷新 Inbox"_s);
        // From here on the name is fixed: neither the new title nor the new tool tip may change
        // it.
        button->setAccessibleName(u"Reload"_s);
        button->setTitleText(u"重新载入"_s);
        button->setToolTip(u"重新载入 Inbox"_s);
        QCOMPARE(name(), u"Reload"_s);
    }

    // Assistive technology presses the button through its accessible action.
    void accessiblePressClicks() {
        Host host;
        auto *button = new PillButton(u"忽略"_s, std::nullopt, Variant::outline, 28, 12, &host);
        QSignalSpy spy(button, &PillButton::clicked);
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
        QVERIFY(iface && iface->actionInterface());
        QVERIFY(iface->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
        iface->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        // Retried because the accessible action may deliver the click from the event loop rather
        // than within doAction().
        QTRY_COMPARE(spy.count(), 1);
    }

    void appearanceChangeRecolours() {
        Fixture f = makeFixture(Variant::primary, true);
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::primary(), false));
        // Nothing is called on the button itself; it has to pick up the change from the theme
        // before the next grab.
        BurrowlyTheme::setAppearance(Appearance::dark);
        QCOMPARE_PIXEL(grabImage(f.host.get()), f.inWindow(f.centre()),
                       expectedFill(BurrowlyTheme::color(Token::primary, Appearance::dark), false));
        // Guards the test: if both appearances had the same primary colour, the comparison above
        // would pass without any recolouring.
        QVERIFY(BurrowlyTheme::color(Token::primary, Appearance::dark) !=
                BurrowlyTheme::color(Token::primary, Appearance::light));
    }
};

// Generates main() with the application object that widgets need. The .moc include after it is
// required because a Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestPillButton)
#include "tst_pillbutton.moc"
