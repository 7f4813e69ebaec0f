/*
 * Renders symbols by name onto transparent images and judges them by counting pixels instead of
 * comparing stored pictures. paintSymbol() covers direct painting and renderAlone() the widget,
 * and both hand their image to measure(), which sorts pixels by alpha and by distance from the
 * tint. Because the images start out transparent, any coverage found must come from the symbol.
 * The list of names drives the tests for drawing and distinctness, so new symbols are included in
 * both.
 */
#include "ControlPixels.h"

#include "ui/theme/SymbolIcons.h"
#include "ui/theme/SymbolImageView.h"

#include <QPainter>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace controlpixels;

namespace {

// The tint is opaque, so a fully covered pixel must reach alpha 255 and can be told from an
// antialiased one.
const QColor kTint(21, 93, 252);

// Counts pixels with any coverage, and those fully covered (exactly the tint).
struct Coverage {
    int touched = 0;
    int solid = 0;
    int foreign = 0; // opaque-ish pixels of another colour than the tint
};

// A pixel of alpha 128 counts as touched only; its colour is not judged. At alpha 255 it is also
// either solid or foreign, so touched is at least the sum of the other two.
Coverage measure(const QImage &image) {
    Coverage c;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (p.alpha() == 0)
                continue;
            ++c.touched;
            if (p.alpha() == 255) {
                // One level of difference per channel is allowed for rounding during painting.
                if (channelDistance(p, kTint) <= 1)
                    ++c.solid;
                else
                    ++c.foreign;
            }
        }
    }
    return c;
}

QImage paintSymbol(const QString &name, int side, bool *drawn = nullptr) {
    QImage image(side, side, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels; without this fill, leftovers would be counted as
    // coverage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const bool ok = SymbolIcons::paint(painter, name, QRectF(0, 0, side, side), kTint);
    // Painting has to be finished before the image is read or converted.
    painter.end();
    if (drawn)
        *drawn = ok;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The widget's own drawing on a transparent image, without a window background.
QImage renderAlone(QWidget *widget) {
    QImage image(widget->size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The default render flags also include DrawWindowBackground, which would put background
    // pixels into the count.
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

class TestSymbolIcons : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theSetIsExactlyThePanelsSymbols() {
        const QStringList expected{
            u"archivebox"_s,      u"arrow.clockwise"_s, u"arrow.up.right"_s, u"bell.badge"_s, u"bell.fill"_s,
            u"chevron.left"_s,    u"doc.text"_s,        u"ellipsis"_s,       u"gearshape"_s,  u"paperplane"_s,
            u"paperplane.fill"_s, u"pawprint.fill"_s,   u"sparkles"_s,       u"xmark"_s};
        // The comparison includes the order, which is alphabetical here. A symbol added to or
        // removed from the set needs the same change in this list.
        QCOMPARE(SymbolIcons::names(), expected);
    }

    void everySymbolDraws_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("side");
        const QStringList names = SymbolIcons::names();
        for (const QString &name : names) {
            // Two rows per symbol: a small size where thin parts blur, and a large one where they
            // should cover whole pixels.
            QTest::addRow("%s at 13", qPrintable(name)) << name << 13;
            QTest::addRow("%s at 64", qPrintable(name)) << name << 64;
        }
    }

    void everySymbolDraws() {
        QFETCH(QString, name);
        QFETCH(int, side);
        bool drawn = false;
        const QImage image = paintSymbol(name, side, &drawn);
        QVERIFY(drawn);
        QVERIFY(SymbolIcons::contains(name));
        const Coverage c = measure(image);
        // Visible but not a filled square, and in the tint only (antialiased edges aside).
        QVERIFY2(c.touched >= side * side / 20, qPrintable(QString::number(c.touched)));
        // With integer division the allowed range is 8 to 152 pixels at side 13, and 204 to 3686
        // at side 64.
        QVERIFY2(c.touched <= side * side * 9 / 10, qPrintable(QString::number(c.touched)));
        QCOMPARE(c.foreign, 0);
        // At 13 pixels a thin line may lie across pixel borders and cover none completely, so this
        // is asked only at 64.
        if (side >= 64)
            QVERIFY2(c.solid > 0, "no pixel is fully covered at a large size");

        // The same pixels through the icon, which is what a menu or a button shows.
        const QIcon icon = SymbolIcons::icon(name, kTint);
        QVERIFY(!icon.isNull());
        QImage viaIcon = icon.pixmap(QSize(side, side)).toImage().convertToFormat(QImage::Format_ARGB32);
        viaIcon.setDevicePixelRatio(1);
        QCOMPARE(viaIcon.size(), QSize(side, side));
        // Only the number of touched pixels is compared, since the way through a pixmap may round
        // colour values.
        QCOMPARE(measure(viaIcon).touched, c.touched);
    }

    // Each symbol has its own shape: no two render the same pixels.
    void symbolsAreDistinct() {
        const QStringList names = SymbolIcons::names();
        // j starts after i, so each pair is compared once: 14 names give 91 comparisons.
        for (int i = 0; i < names.size(); ++i) {
            for (int j = i + 1; j < names.size(); ++j) {
                QVERIFY2(paintSymbol(names.at(i), 32) != paintSymbol(names.at(j), 32),
                         qPrintable(names.at(i) + u" looks like "_s + names.at(j)));
            }
        }
    }

    void unknownNamesHaveNoIcon_data() {
        QTest::addColumn<QString>("name");
        // The near misses show that lookup is by exact match: neither case nor surrounding space
        // is normalised.
        QTest::newRow("empty") << QString();
        QTest::newRow("made up") << u"bell.slash"_s;
        QTest::newRow("case matters") << u"XMark"_s;
        QTest::newRow("trailing space") << u"xmark "_s;
    }

    void unknownNamesHaveNoIcon() {
        QFETCH(QString, name);
        QVERIFY(!SymbolIcons::contains(name));
        QVERIFY(SymbolIcons::path(name).isEmpty());
        QVERIFY(SymbolIcons::icon(name, kTint).isNull());
        // Starts as true, so the check below passes only if paint() itself reported failure.
        bool drawn = true;
        const QImage image = paintSymbol(name, 32, &drawn);
        QVERIFY(!drawn);
        QCOMPARE(measure(image).touched, 0);

        SymbolImageView view;
        QVERIFY(!view.setSymbol(name, 12.5));
        QVERIFY(!view.hasSymbol());
        // If the hint has no area, the image has no pixels and measure() still returns 0.
        view.resize(view.sizeHint());
        QCOMPARE(measure(renderAlone(&view)).touched, 0);
    }

    void stayInsideTheTarget() {
        // Drawn into a wide rectangle, a symbol is a centred square and leaves the sides alone.
        QImage image(60, 20, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        QVERIFY(SymbolIcons::paint(painter, u"xmark"_s, QRectF(0, 0, 60, 20), kTint));
        painter.end();
        for (int y = 0; y < 20; ++y) {
            for (int x = 0; x < 60; ++x) {
                // The largest square in 60 x 20 has side 20 and starts at (60 - 20) / 2 = 20, so
                // only columns 20 to 39 may be painted.
                if (x < 20 || x >= 40)
                    QCOMPARE(image.pixelColor(x, y).alpha(), 0);
            }
        }
        // Without this check, a call that painted nothing would pass the loop above.
        QVERIFY(measure(image.copy(20, 0, 20, 20)).touched > 0);
    }

    void imageViewTintsAndSizes() {
        SymbolImageView view;
        QVERIFY(view.setSymbol(u"bell.fill"_s, 12.5));
        // The hint is larger than the point size rounded up: 12.5 gives 14, and 11.5 gives 13
        // further down.
        QCOMPARE(view.sizeHint(), QSize(14, 14));
        view.setTint(ThemeColor(kTint));
        view.resize(view.sizeHint());
        const Coverage c = measure(renderAlone(&view));
        QVERIFY(c.solid > 10);
        QCOMPARE(c.foreign, 0);
        // A second setSymbol() on the same view replaces both the symbol and its size, so the hint
        // must shrink.
        QVERIFY(view.setSymbol(u"xmark"_s, 11.5));
        QCOMPARE(view.sizeHint(), QSize(13, 13));
    }
};

QTEST_MAIN(TestSymbolIcons)
#include "tst_symbolicons.moc"
