/*
 * Drives a real SegmentedPillControl inside a shown host window and checks its selection rules,
 * segment geometry, titles and painted colours. Most tests get host and control from
 * makeFixture(), act on the control by assignment or by a simulated mouse click, then read back
 * its buttons or a grabbed image. The selection test feeds both kinds of action from one table of
 * integers, so their order within a row can be mixed. The appearance is shared by the whole
 * process, so it is put back to light after each test.
 */
#include "ControlPixels.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/SegmentItemButton.h"
#include "ui/theme/SegmentedPillControl.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;
using namespace controlpixels;

// QTest::addColumn and QFETCH carry values through QVariant, which needs the type registered here.
Q_DECLARE_METATYPE(Appearance)

namespace {

// Assignments (>= 0 set selectedIndex directly; a negative value -1 - n clicks segment n).
int clickOf(int segment) {
    // Segment 0 becomes -1 and segment 1 becomes -2, so 0 stays free to mean "assign index 0". The
    // same formula decodes it: -1 - (-2) = 1.
    return -1 - segment;
}

} // namespace

class TestSegmentedPillControl : public QObject {
    Q_OBJECT

private:
    // The host is the control's parent and deletes it, so control is only a borrowed pointer.
    // Keeping the host on the heap leaves its address unchanged when the fixture is returned by
    // value.
    struct Fixture {
        std::unique_ptr<Host> host = std::make_unique<Host>(QSize(260, 60));
        SegmentedPillControl *control = nullptr;
    };

    Fixture makeFixture(const QStringList &titles) {
        Fixture f;
        f.control = new SegmentedPillControl(titles, f.host.get());
        f.control->setGeometry(10, 10, 200, f.control->sizeHint().height());
        f.host->show();
        // A window that is not exposed in time only logs a warning; the test goes on, since a
        // macro such as QVERIFY cannot return from a function with a result.
        if (!QTest::qWaitForWindowExposed(f.host.get()))
            qWarning("host window not exposed");
        return f;
    }

private Q_SLOTS:
    // Qt Test runs this after every data row too, so a dark row cannot colour the one that
    // follows.
    void cleanup() { BurrowlyTheme::setAppearance(Appearance::light); }

    void onSelectRules_data() {
        QTest::addColumn<QList<int>>("actions");
        QTest::addColumn<QList<int>>("calls");
        QTest::addColumn<int>("finalIndex");
        QTest::newRow("assigning the current index does nothing") << QList<int>{0} << QList<int>{} << 0;
        QTest::newRow("assigning a new index") << QList<int>{1} << QList<int>{1} << 1;
        QTest::newRow("assigning it twice calls once") << QList<int>{1, 1} << QList<int>{1} << 1;
        QTest::newRow("back and forth") << QList<int>{1, 0, 1} << QList<int>{1, 0, 1} << 1;
        // With two segments, 5 is neither clamped nor refused: it is stored, reported, and leaves
        // no segment marked.
        QTest::newRow("beyond the last segment still calls") << QList<int>{5} << QList<int>{5} << 5;
        QTest::newRow("clicking the selected segment") << QList<int>{clickOf(0)} << QList<int>{} << 0;
        QTest::newRow("clicking another segment") << QList<int>{clickOf(1)} << QList<int>{1} << 1;
        // 7 deselects both segments, so the click on segment 0 is a real change and is reported,
        // although 0 was also the starting index.
        QTest::newRow("click after an out-of-range assignment")
            << QList<int>{7, clickOf(0)} << QList<int>{7, 0} << 0;
        QTest::newRow("assignment then click on the same")
            << QList<int>{1, clickOf(1), clickOf(0)} << QList<int>{1, 0} << 0;
    }

    void onSelectRules() {
        QFETCH(QList<int>, actions);
        QFETCH(QList<int>, calls);
        QFETCH(int, finalIndex);
        Fixture f = makeFixture({u"待处理"_s, u"全部"_s});
        QList<int> seen;
        f.control->setOnSelect([&seen](int index) { seen.append(index); });
        QSignalSpy spy(f.control, &SegmentedPillControl::selectedIndexChanged);
        for (int action : std::as_const(actions)) {
            if (action >= 0) {
                f.control->setSelectedIndex(action);
            } else {
                SegmentItemButton *segment = f.control->buttons().at(-1 - action);
                QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
            }
        }
        // The handler's arguments are compared in order, while the signal is only counted: each
        // handler call must be matched by one selectedIndexChanged.
        QCOMPARE(seen, calls);
        QCOMPARE(spy.count(), calls.size());
        QCOMPARE(f.control->selectedIndex(), finalIndex);
        // Exactly the segment at the index is marked, none when it is out of range.
        const QList<SegmentItemButton *> buttons = f.control->buttons();
        // The tag is the segment's position. For a final index of 5 the right side is false for
        // both buttons, which covers the unmarked case without a branch.
        for (SegmentItemButton *button : buttons)
            QCOMPARE(button->isSelectedSegment(), button->tag() == finalIndex);
    }

    void geometry() {
        Fixture f = makeFixture({u"待处理 (3)"_s, u"全部"_s, u"x"_s});
        f.control->resize(208, 30);
        QCOMPARE(f.control->height(), 30);
        // Runs the event loop until the first segment is in place, so that a pending layout pass
        // is done before exact rectangles are compared.
        QTRY_COMPARE(f.control->buttons().at(0)->geometry().left(), 3);
        const QList<SegmentItemButton *> buttons = f.control->buttons();
        QCOMPARE(buttons.size(), 3);
        // Track 208 wide, inset 3 on each side, two gaps of 2: three segments of 66.
        int x = 3;
        for (SegmentItemButton *button : buttons) {
            // The left edges come out at 3, 71 and 139; the last segment ends at 205, which leaves
            // the inset of 3 before 208. The height is 30 - 2 * 3 = 24.
            QCOMPARE(button->geometry(), QRect(x, 3, 66, 24));
            x += 66 + 2;
        }
        // The natural width fits the widest title in every segment.
        const int widest = buttons.at(0)->sizeHint().width();
        // Button 0 has the longest title, so its hint sets the width of all three. A widest hint
        // of 50 would give 3 + 150 + 4 + 3 = 160.
        QCOMPARE(f.control->sizeHint(), QSize(3 + 3 * widest + 2 * 2 + 3, 30));
    }

    void setTitleIgnoresBadIndexes() {
        Fixture f = makeFixture({u"待处理"_s, u"全部"_s});
        f.control->setTitle(u"待处理 (2)"_s, 0);
        // -1 and 2 lie just outside the valid range 0 to 1 at either end. Both calls must leave
        // the titles and the number of segments as they were.
        f.control->setTitle(u"nope"_s, -1);
        f.control->setTitle(u"nope"_s, 2);
        QCOMPARE(f.control->buttons().at(0)->rawTitle(), u"待处理 (2)"_s);
        QCOMPARE(f.control->buttons().at(1)->rawTitle(), u"全部"_s);
        QCOMPARE(f.control->buttons().size(), 2);
    }

    // The selected segment is a card-coloured capsule on the muted track; the others
    // show the track through. Both appearances, after a plain redraw.
    void drawsTrackAndSelection_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void drawsTrackAndSelection() {
        QFETCH(Appearance, appearance);
        // Empty titles keep glyphs away from the segment centres, where the pixels are sampled.
        Fixture f = makeFixture({QString(), QString()});
        f.control->resize(200, 30);
        // Set after the control was built and shown, so the existing widgets have to pick up the
        // new colours when they are drawn again.
        BurrowlyTheme::setAppearance(appearance);
        QImage image = grabImage(f.host.get());
        // The image covers the whole host, so positions inside the control must be shifted by its
        // origin before sampling.
        const QPoint origin = f.control->mapTo(f.host.get(), QPoint(0, 0));
        const QColor muted = BurrowlyTheme::color(BurrowlyTheme::Token::muted, appearance);
        const QColor card = BurrowlyTheme::color(BurrowlyTheme::Token::card, appearance);
        const QPoint selectedCentre = origin + f.control->buttons().at(0)->geometry().center();
        const QPoint otherCentre = origin + f.control->buttons().at(1)->geometry().center();
        QCOMPARE_PIXEL(image, selectedCentre, over(card, hostBackground()));
        QCOMPARE_PIXEL(image, otherCentre, over(muted, hostBackground()));
        // The track between the inset and the segments.
        QCOMPARE_PIXEL(image, origin + QPoint(100, 1), over(muted, hostBackground()));
        // Top edge of the selected capsule (half covered by the fill) carries the 0.75
        // border stroke: darker than the bare half-covered edge in light, lighter in dark.
        const QPoint selectedTop(selectedCentre.x(), origin.y() + 3);
        QColor halfCard = card;
        // Replaces the alpha to model a fill that covers half of the edge pixel, blended over the
        // track.
        halfCard.setAlphaF(0.5f);
        const QColor bare = over(halfCard, over(muted, hostBackground()));
        const int edge = image.pixelColor(selectedTop).red();
        // Only the direction of the change is tested, with a margin of 8 levels in the red
        // channel, so small antialiasing differences do not decide the result.
        if (appearance == Appearance::light)
            QVERIFY2(edge < bare.red() - 8, qPrintable(QString::number(edge)));
        else
            QVERIFY2(edge > bare.red() + 8, qPrintable(QString::number(edge)));

        f.control->setSelectedIndex(1);
        image = grabImage(f.host.get());
        QCOMPARE_PIXEL(image, selectedCentre, over(muted, hostBackground()));
        QCOMPARE_PIXEL(image, otherCentre, over(card, hostBackground()));
        // No segment has index 9, so both centres must show the track again.
        f.control->setSelectedIndex(9);
        image = grabImage(f.host.get());
        QCOMPARE_PIXEL(image, selectedCentre, over(muted, hostBackground()));
        QCOMPARE_PIXEL(image, otherCentre, over(muted, hostBackground()));
    }

    void titleStyleFollowsSelection() {
        Fixture f = makeFixture({u"待处理"_s, u"全部"_s});
        const SegmentItemButton *selected = f.control->buttons().at(0);
        const SegmentItemButton *other = f.control->buttons().at(1);
        QCOMPARE(selected->titleColor(), BurrowlyTheme::Token::foreground);
        QCOMPARE(selected->titleFont().weight(), QFont::Medium);
        QCOMPARE(other->titleColor(), BurrowlyTheme::Token::mutedForeground);
        QCOMPARE(other->titleFont().weight(), QFont::Normal);
        // Both states use size 12; the selection shows in weight and colour only, not in a larger
        // title.
        QCOMPARE(other->titleFont().pointSizeF(), BurrowlyTheme::font(12).pointSizeF());
    }

    // The filter's handler rebuilds the panel, which may delete the control.
    void handlerMayDeleteTheControl() {
        Fixture f = makeFixture({u"a"_s, u"b"_s});
        QPointer<SegmentedPillControl> guard(f.control);
        SegmentedPillControl *raw = f.control;
        int calls = 0;
        // The count is raised before the delete, because destroying the control may also destroy
        // this closure and its captures. The click is still being handled at that point, so the
        // control's code must not touch its members once the handler returns.
        raw->setOnSelect([&calls, raw](int) {
            ++calls;
            delete raw;
        });
        // Segment 0 is selected from the start and clicking it would call nothing, so the click
        // has to go to segment 1.
        SegmentItemButton *segment = raw->buttons().at(1);
        QTest::mouseClick(segment, Qt::LeftButton, {}, segment->rect().center());
        QCOMPARE(calls, 1);
        // QPointer clears itself when the object dies. The control also leaves its parent's child
        // list then, so the host does not delete it a second time.
        QVERIFY(guard.isNull());
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this .cpp; QTEST_MAIN
// finds the test slots through that meta-object.
QTEST_MAIN(TestSegmentedPillControl)
#include "tst_segmentedpillcontrol.moc"
