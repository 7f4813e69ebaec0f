/*
 * Checks box, divider and badge widgets by placing them on a host of known background and
 * comparing single pixels of the grabbed image with computed colours. Expected values for
 * translucent theme colours are built with over(), layer by layer from the background up, in the
 * order the widget paints. Geometry is checked beside the pixels, since sample points are derived
 * from the widget's position and size. Tests that depend on a layout or a theme switch show the
 * host first and wait for it to be exposed.
 */
#include "ControlPixels.h"

#include "model/InboxStatus.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/HairlineDivider.h"
#include "ui/theme/SurfaceBox.h"
#include "ui/theme/TruncatingLabel.h"

#include <QFontMetricsF>
#include <QTest>
#include <QVBoxLayout>
#include <QtMath>

#include <optional>

using namespace Qt::StringLiterals;
using namespace controlpixels;

using Token = BurrowlyTheme::Token;

// These types appear as data columns, and QVariant can hold them only once they are registered.
Q_DECLARE_METATYPE(std::optional<QColor>)
Q_DECLARE_METATYPE(Appearance)
Q_DECLARE_METATYPE(InboxStatus)
Q_DECLARE_METATYPE(Token)

namespace {

// Both colours are opaque, so a fully covered pixel must equal them exactly and needs no blending
// with the background.
const QColor kFill(40, 160, 90);
const QColor kStroke(200, 30, 30);

} // namespace

// SurfaceBox, HairlineDivider and BadgePillView: the passive shapes.
class TestSurfaces : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    // A square-cornered box shows where the stroke sits: inset by half its width it
    // covers exactly the outer `width` pixel columns, fully, and the fill starts after.
    void strokeStaysInside_data() {
        // strokePixels is a column of its own because it does not always equal the width: without
        // a stroke the width of 4 has no effect and 0 columns are expected.
        QTest::addColumn<std::optional<QColor>>("stroke");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<int>("strokePixels");
        QTest::newRow("width 4") << std::optional(kStroke) << 4.0 << 4;
        QTest::newRow("width 2") << std::optional(kStroke) << 2.0 << 2;
        QTest::newRow("width 1") << std::optional(kStroke) << 1.0 << 1;
        QTest::newRow("no stroke: fill reaches the edge") << std::optional<QColor>() << 4.0 << 0;
    }

    void strokeStaysInside() {
        QFETCH(std::optional<QColor>, stroke);
        QFETCH(qreal, width);
        QFETCH(int, strokePixels);
        Host host(QSize(100, 60));
        std::optional<ThemeColor> strokeColor;
        if (stroke)
            strokeColor = ThemeColor(*stroke);
        // Corner radius 0 keeps the edges straight up to the corners, so whole columns and rows
        // can be sampled. The host owns the box.
        auto *box = new SurfaceBox(kFill, strokeColor, 0, &host);
        box->setStrokeWidth(width);
        box->setGeometry(10, 10, 60, 40);
        const QImage image = grabImage(&host);
        // The box covers x 10 to 69 and y 10 to 49; sampling at the middle of each side stays
        // clear of the other strokes.
        const int midY = 10 + 20;
        const int midX = 10 + 30;
        // For width 4 this checks columns 10 to 13 and 66 to 69, and the same depth at top and
        // bottom. With no stroke the loop body never runs, so the empty optional is not
        // dereferenced.
        for (int i = 0; i < strokePixels; ++i) {
            QCOMPARE_PIXEL(image, QPoint(10 + i, midY), *stroke);      // left
            QCOMPARE_PIXEL(image, QPoint(10 + 59 - i, midY), *stroke); // right
            QCOMPARE_PIXEL(image, QPoint(midX, 10 + i), *stroke);      // top
            QCOMPARE_PIXEL(image, QPoint(midX, 10 + 39 - i), *stroke); // bottom
        }
        // The first pixel past the stroke: x = 14 for width 4, and x = 10, the very edge, when
        // there is no stroke.
        QCOMPARE_PIXEL(image, QPoint(10 + strokePixels, midY), kFill);
        QCOMPARE_PIXEL(image, QPoint(midX, 10 + 39 - strokePixels), kFill);
        // Nothing spills outside the bounds.
        QCOMPARE_PIXEL(image, QPoint(9, midY), hostBackground());
        // A box starting at 10 and 60 wide ends at column 69, so 70 is the first column outside
        // it.
        QCOMPARE_PIXEL(image, QPoint(10 + 60, midY), hostBackground());
        QCOMPARE_PIXEL(image, QPoint(midX, 9), hostBackground());
        QCOMPARE_PIXEL(image, QPoint(midX, 10 + 40), hostBackground());
    }

    void roundedCornersAreCut() {
        Host host(QSize(100, 60));
        auto *box = new SurfaceBox(kFill, std::nullopt, 14, &host);
        box->setGeometry(10, 10, 60, 40);
        const QImage image = grabImage(&host);
        QCOMPARE_PIXEL(image, QPoint(10, 10), hostBackground());
        QCOMPARE_PIXEL(image, QPoint(10 + 59, 10 + 39), hostBackground());
        // The corner arc ends 14 pixels in, where the straight top edge begins, so the fill is
        // complete there. The next sample is halfway down the left edge, well below the arc.
        QCOMPARE_PIXEL(image, QPoint(10 + 14, 10 + 1), kFill);
        QCOMPARE_PIXEL(image, QPoint(10, 10 + 20), kFill);
    }

    void strokeWiderThanTheBoxDrawsNothing() {
        Host host(QSize(40, 40));
        auto *box = new SurfaceBox(kFill, ThemeColor(kStroke), 2, &host);
        // The shape is inset by half the stroke, 6 on each side: 20 x 10 becomes 8 x -2. The
        // negative height makes the rectangle empty, and then neither the stroke nor the fill may
        // be painted.
        box->setStrokeWidth(12);
        box->setGeometry(10, 10, 20, 10);
        QVERIFY(box->shapeRect(QRectF(box->rect())).isEmpty());
        const QImage image = grabImage(&host);
        for (int y = 10; y < 20; ++y)
            for (int x = 10; x < 30; ++x)
                QCOMPARE_PIXEL(image, QPoint(x, y), hostBackground());
    }

    void tokenColoursFollowTheAppearance_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void tokenColoursFollowTheAppearance() {
        QFETCH(Appearance, appearance);
        Host host(QSize(100, 60));
        auto *box = new SurfaceBox(Token::warningBg, ThemeColor(Token::primary, 0.35), 11, &host);
        box->setGeometry(10, 10, 60, 40);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        (void)grabImage(&host);
        // The box has already been drawn once, so the second image is right only if its tokens are
        // resolved again after the switch and not kept from the first paint.
        BurrowlyTheme::setAppearance(appearance);
        const QImage image = grabImage(&host);
        QColor stroke = BurrowlyTheme::color(Token::primary, appearance);
        // The opacity given to ThemeColor multiplies the token's own alpha instead of replacing
        // it: a token at 0.5 would end at 0.175.
        stroke.setAlphaF(stroke.alphaF() * 0.35f);
        const QColor fill = BurrowlyTheme::color(Token::warningBg, appearance);
        QCOMPARE_PIXEL(image, QPoint(40, 30), over(fill, hostBackground()));
        // The 1-pixel stroke at the left edge covers its pixel column, over a half
        // covered fill.
        QColor halfFill = fill;
        // The shape is inset by 0.5, so the edge of the fill runs down the middle of column 10 and
        // covers half of it. The stroke is then blended on top.
        halfFill.setAlphaF(0.5f);
        QCOMPARE_PIXEL(image, QPoint(10, 30), over(stroke, over(halfFill, hostBackground())));
    }

    void settersRedraw() {
        Host host(QSize(100, 60));
        auto *box = new SurfaceBox(kFill, std::nullopt, 0, &host);
        box->setGeometry(10, 10, 60, 40);
        // The three changes build on each other on one box: new fill, then a stroke where there
        // was none, then a radius that uncovers the corner pixel. Each is checked in its own fresh
        // grab.
        box->setFillColor(kStroke);
        QCOMPARE_PIXEL(grabImage(&host), QPoint(40, 30), kStroke);
        box->setStrokeColor(ThemeColor(Qt::black));
        QCOMPARE_PIXEL(grabImage(&host), QPoint(10, 30), QColor(Qt::black));
        box->setCornerRadius(14);
        QCOMPARE_PIXEL(grabImage(&host), QPoint(10, 10), hostBackground());
    }

    void dividerIsOneBorderLine() {
        Host host(QSize(120, 40));
        auto *layout = new QVBoxLayout(&host);
        // Without margins and spacing the divider spans the full 120 pixels and its neighbours
        // touch it, so the rows directly above and below can be sampled.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The widgets are created without a parent; adding them to the host's layout makes the
        // host their owner. The two plain ones paint nothing, so the background stays visible
        // around the line.
        auto *above = new QWidget;
        auto *divider = new HairlineDivider;
        auto *below = new QWidget;
        layout->addWidget(above);
        layout->addWidget(divider);
        layout->addWidget(below);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(divider->height(), 1);
        QCOMPARE(divider->width(), 120);
        const QImage image = grabImage(&host);
        const int y = divider->y();
        // Both end columns are sampled to show that the line has no side inset.
        QCOMPARE_PIXEL(image, QPoint(0, y), over(BurrowlyTheme::border(), hostBackground()));
        QCOMPARE_PIXEL(image, QPoint(119, y), over(BurrowlyTheme::border(), hostBackground()));
        QCOMPARE_PIXEL(image, QPoint(60, y - 1), hostBackground());
        QCOMPARE_PIXEL(image, QPoint(60, y + 1), hostBackground());
    }

    void badgeIsAsWideAsItsText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("chinese") << u"新消息"_s;
        QTest::newRow("latin") << u"drafted"_s;
        QTest::newRow("empty") << QString();
    }

    void badgeIsAsWideAsItsText() {
        QFETCH(QString, text);
        Host host(QSize(200, 40));
        BadgePillView &badge = *new BadgePillView(text, Token::muted, Token::mutedForeground, &host);
        const QFont font = BurrowlyTheme::font(10.5, QFont::Medium);
        QCOMPARE(badge.label()->font().pointSizeF(), font.pointSizeF());
        QCOMPARE(badge.label()->font().weight(), QFont::Medium);
        const QFontMetricsF metrics(font);
        const qreal textWidth = text.isEmpty() ? 0 : metrics.horizontalAdvance(text);
        // The padding is 8 on each side and 2.5 above and below, and the sum is rounded up once: a
        // text 40.3 wide gives 56.3 and so 57. An empty text still leaves a 16 pixel wide pill.
        QCOMPARE(badge.sizeHint(), QSize(qCeil(textWidth + 16), qCeil(metrics.height() + 5)));
        // A fixed policy keeps a layout from stretching the pill beyond its text.
        QCOMPARE(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        badge.resize(badge.sizeHint());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(badge.label()->geometry().left(), 8);
        // QRect::right() is the last column inside, hence the extra -1: a badge 57 wide has its
        // label end at column 48, with 8 columns after it.
        QCOMPARE(badge.label()->geometry().right(), badge.width() - 8 - 1);
        // The line is centred where the 2.5 insets put it.
        const QRect g = badge.label()->geometry();
        // bottom() is also inclusive, so the sum equals twice the top gap plus the label height.
        // It matches the badge height only if both gaps are equal: top 2 and height 14 give 2 + 15
        // + 1 = 18.
        QCOMPARE(g.top() + g.bottom() + 1, badge.height());
        // The displayed text may be shortened to fit; equality shows that the size hint leaves
        // room for all of it.
        if (!text.isEmpty())
            QCOMPARE(badge.label()->displayedText(), text);
    }

    void badgeColoursPerStatus_data() {
        QTest::addColumn<InboxStatus>("status");
        // Rows come from the enum's own list of cases, so a status added there is tested without a
        // change here.
        for (InboxStatus status : allCases<InboxStatus>())
            QTest::newRow(qPrintable(rawValue(status))) << status;
    }

    // configure replaces text and both colours; the capsule is drawn in the new fill.
    void badgeColoursPerStatus() {
        QFETCH(InboxStatus, status);
        const BurrowlyTheme::StatusColors colors = BurrowlyTheme::statusColors(status);
        Host host(QSize(120, 40));
        // Starts with another text and other colours, so anything configure() leaves behind shows
        // up as a mismatch.
        auto *badge = new BadgePillView(u"旧"_s, Token::card, Token::foreground, &host);
        badge->configure(label(status), colors.bg, colors.fg);
        QCOMPARE(badge->text(), label(status));
        QCOMPARE(badge->bgColor().resolve(), colors.bg);
        QCOMPARE(badge->label()->textColor().resolve(), colors.fg);
        // The hint depends on the text, so it has to be read after configure(). Column 14, sampled
        // below, lies within the 8 pixels of padding before the label.
        badge->setGeometry(QRect(QPoint(10, 10), badge->sizeHint()));
        const QImage image = grabImage(&host);
        // Left end of the capsule, vertically centred, before the text begins.
        QCOMPARE_PIXEL(image, QPoint(10 + 4, 10 + badge->height() / 2), over(colors.bg, hostBackground()));
        // Corners are cut round.
        QCOMPARE_PIXEL(image, QPoint(10, 10), hostBackground());
    }
};

QTEST_MAIN(TestSurfaces)
#include "tst_surfaces.moc"
