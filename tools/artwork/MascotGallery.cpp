/*
 * Draws a labelled grid of mascot poses and small icons on one image. cells() returns the content
 * as a list of labels with drawing callbacks, and renderMascotGallery sizes the sheet from the
 * length of that list and calls them in order. Some pictures are rendered while the list is built
 * and others only when their callback runs, so both steps must happen between switching the shared
 * appearance and restoring it.
 */
#include "MascotGallery.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"
#include "ui/tray/MenuBarController.h"
#include "ui/tray/TrayIconEngine.h"

#include <QList>
#include <QPainter>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

// A cell is a square of kCell for the art with a strip of kLabel below it, so columns repeat every
// 150 and rows every 184 pixels.
constexpr int kCell = 150;
constexpr int kLabel = 34;
constexpr int kColumns = 6;
constexpr int kMargin = 16;

struct Cell {
    QString label;
    // All cells share one painter with no save or restore around the call. A callback must
    // therefore leave transform, clip and font as it found them; the pen is set again before the
    // label is drawn.
    std::function<void(QPainter &, const QRectF &)> draw;
};

Cell mascot(const QString &label, const MouseDrawState &state) {
    // The state is captured by value because callers pass temporaries that are gone by the time
    // the callback runs.
    return {label, [state](QPainter &p, const QRectF &r) { MouseArtwork::drawBurrowlyMouse(p, r, state); }};
}

MouseDrawState with(const std::function<void(MouseDrawState &)> &change) {
    // Starts from the default state, so a cell differs from the "default" cell only in the fields
    // its callback changes.
    MouseDrawState s;
    change(s);
    return s;
}

// The small images are shown four times enlarged without smoothing, so single pixels
// (and the cut-outs) can be judged.
Cell image(const QString &label, const QImage &img, const QColor &plate = QColor()) {
    return {label, [img, plate](QPainter &p, const QRectF &r) {
                // Doubling both sides gives four times the area, centred in the cell: 44 by 44
                // pixels cover 88 by 88. The art square is 134 wide, so an image over 67 pixels
                // wide would spill out of it.
                const QSizeF size(img.width() * 2.0, img.height() * 2.0);
                const QRectF target(r.center() - QPointF(size.width() / 2, size.height() / 2), size);
                // The default colour is invalid and means no plate, which leaves the card visible
                // through transparent pixels.
                if (plate.isValid())
                    p.fillRect(target, plate);
                // Stays unsmoothed because the sheet's painter turns on only Antialiasing;
                // SmoothPixmapTransform would blur the pixels.
                p.drawImage(target, img);
            }};
}

QList<Cell> cells() {
    using E = MouseEyeExpression;
    QList<Cell> list;
    // List order is sheet order, row by row. The 24 mascot states fill four rows of six, the
    // status images the fifth, and the rest the sixth, so inserting a cell shifts everything after
    // it.
    list << mascot(u"default"_s, MouseDrawState());
    list << mascot(u"happy"_s, with([](auto &s) { s.eyeExpression = E::happy; }));
    list << mascot(u"thinking eyes"_s, with([](auto &s) { s.eyeExpression = E::thinking; }));
    list << mascot(u"sleepy"_s, with([](auto &s) { s.eyeExpression = E::sleepy; }));
    list << mascot(u"blink 0.5"_s, with([](auto &s) { s.blinkAmount = 0.5; }));
    // This value and the next sit on either side of the point where, by the labels, the eyes
    // change to lids.
    list << mascot(u"blink 0.65"_s, with([](auto &s) { s.blinkAmount = 0.65; }));
    list << mascot(u"blink 0.7 (lids)"_s, with([](auto &s) { s.blinkAmount = 0.7; }));
    list << mascot(u"happy + blink 0.9"_s, with([](auto &s) {
                       s.eyeExpression = E::happy;
                       s.blinkAmount = 0.9;
                   }));
    list << mascot(u"bob +2"_s, with([](auto &s) { s.bodyBob = 2; }));
    list << mascot(u"bob -2"_s, with([](auto &s) { s.bodyBob = -2; }));
    list << mascot(u"ear wiggle 0.4"_s, with([](auto &s) { s.earWiggle = 0.4; }));
    list << mascot(u"no bell"_s, with([](auto &s) { s.showBell = false; }));
    list << mascot(u"bell +0.35"_s, with([](auto &s) { s.bellAngle = 0.35; }));
    list << mascot(u"bell 0"_s, with([](auto &s) { s.bellAngle = 0; }));
    list << mascot(u"waves 0.9"_s, with([](auto &s) {
                       s.showSoundWaves = true;
                       s.waveAlpha = 0.9;
                   }));
    // The waves are switched on but nearly transparent; the label records that none should be
    // visible.
    list << mascot(u"waves 0.02 (none)"_s, with([](auto &s) {
                       s.showSoundWaves = true;
                       s.waveAlpha = 0.02;
                   }));
    list << mascot(u"draft note"_s, with([](auto &s) { s.showDraftNote = true; }));
    // The phase is optional, so an explicit 0.0 is a set value and not the same as an empty one.
    // The "thinking eyes" cell leaves it at its default.
    list << mascot(u"thinking 0"_s, with([](auto &s) {
                       s.eyeExpression = E::thinking;
                       s.thinkingPhase = 0.0;
                   }));
    list << mascot(u"thinking 0.5"_s, with([](auto &s) {
                       s.eyeExpression = E::thinking;
                       s.thinkingPhase = 0.5;
                   }));
    list << mascot(u"sleep 0"_s, with([](auto &s) {
                       s.eyeExpression = E::sleepy;
                       s.sleepPhase = 0.0;
                   }));
    list << mascot(u"sleep 0.25"_s, with([](auto &s) {
                       s.eyeExpression = E::sleepy;
                       s.sleepPhase = 0.25;
                   }));
    list << mascot(u"drop shadow"_s, with([](auto &s) { s.dropShadow = true; }));
    // Combines the overlays in one picture, to show how they overlap.
    list << mascot(u"everything"_s, with([](auto &s) {
                       s.eyeExpression = E::happy;
                       s.showSoundWaves = true;
                       s.waveAlpha = 1;
                       s.showDraftNote = true;
                       s.thinkingPhase = 0.1;
                       s.sleepPhase = 0.1;
                       s.dropShadow = true;
                   }));
    list << mascot(u"app icon state"_s, MouseArtwork::appIconState());

    // The silhouette is black by design (the tray tints it), so it sits on a light plate.
    const QColor plate = BurrowlyTheme::hex(0xFFFFFF);
    list << image(u"status at rest"_s, MouseArtwork::makeStatusBarImage(false, false, false, 0), plate);
    list << image(u"status alert"_s, MouseArtwork::makeStatusBarImage(true, false, false, 0), plate);
    list << image(u"status working"_s, MouseArtwork::makeStatusBarImage(false, true, false, 0), plate);
    list << image(u"status offline+alert"_s, MouseArtwork::makeStatusBarImage(true, false, true, 0), plate);
    list << image(u"status swing 0.4"_s, MouseArtwork::makeStatusBarImage(false, false, false, 0.4), plate);
    list << image(u"status swing -0.4"_s, MouseArtwork::makeStatusBarImage(false, false, false, -0.4), plate);

    // The tray icon is the same in both appearances: the panel's colour is not known.
    const auto tray = [](const PetMood &mood, const QString &badge) {
        return TrayIconEngine::render(
            {mood, 0, MenuBarController::trayInk(), badge, MenuBarController::trayBadgeFill(), Qt::white},
            QSize(44, 44));
    };
    const QColor darkPanel(0x35, 0x35, 0x35);
    const QColor lightPanel(0xf0, 0xf0, 0xf0);
    list << image(u"tray, no count"_s, tray(PetMood::idle(), QString()), darkPanel);
    list << image(u"tray, 3"_s, tray(PetMood::alert(3), u"3"_s), lightPanel);
    list << image(u"tray, 42 working"_s, tray(PetMood::working(), u"42"_s), darkPanel);
    // The shortened text is supplied here; this cell does not test how a count of 100 is turned
    // into "99+".
    list << image(u"tray, 100 offline"_s, tray(PetMood::offline(), u"99+"_s), lightPanel);
    list << Cell{u"app icon 128"_s, [](QPainter &p, const QRectF &r) {
                     const QImage icon = MouseArtwork::makeAppIconImage(128);
                     // Drawn at its own size: half of 128 is 64, which centres it, and 128 still
                     // fits the 134 square.
                     p.drawImage(r.center() - QPointF(64, 64), icon);
                 }};
    list << Cell{u"non-square rect"_s, [](QPainter &p, const QRectF &r) {
                     // From the 134 square this cuts 40.2 off the top and 13.4 off the bottom,
                     // leaving 134 by 80.4. The fill makes the bounds given to the mascot visible.
                     const QRectF wide = r.adjusted(0, r.height() * 0.3, 0, -r.height() * 0.1);
                     p.fillRect(wide, BurrowlyTheme::muted());
                     MouseArtwork::drawBurrowlyMouse(p, wide, MouseDrawState());
                 }};
    return list;
}

} // namespace

QImage renderMascotGallery(bool dark) {
    const Appearance previous = BurrowlyTheme::appearance();
    BurrowlyTheme::setAppearance(dark ? Appearance::dark : Appearance::light);
    // Must follow setAppearance, because building the list already renders images.
    const QList<Cell> list = cells();
    // Rounds up, so a partly filled row still gets space: 36 cells need 6 rows, 37 need 7.
    const int rows = int((list.size() + kColumns - 1) / kColumns);
    const int titleHeight = 30;
    QImage sheet(kMargin * 2 + kColumns * kCell, kMargin * 2 + titleHeight + rows * (kCell + kLabel),
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(BurrowlyTheme::background());
    {
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(BurrowlyTheme::foreground());
        p.setFont(BurrowlyTheme::font(15, QFont::DemiBold));
        p.drawText(QRectF(kMargin, kMargin, sheet.width() - 2 * kMargin, titleHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, dark ? u"Mascot — dark"_s : u"Mascot — light"_s);
        p.setFont(BurrowlyTheme::font(11));
        for (int i = 0; i < list.size(); ++i) {
            // Cell 8 is in column 2 of row 1, which gives x = 16 + 300 = 316 and y = 16 + 30 + 184
            // = 230.
            const int x = kMargin + (i % kColumns) * kCell;
            const int y = kMargin + titleHeight + (i / kColumns) * (kCell + kLabel);
            const QRectF art(x + 8, y + 8, kCell - 16, kCell - 16);
            // The card is painted before the art. Its inset of 2 on each side leaves a gap of 4
            // between neighbours.
            p.fillRect(QRectF(x + 2, y + 2, kCell - 4, kCell + kLabel - 4), BurrowlyTheme::surface());
            list[i].draw(p, art);
            p.setPen(BurrowlyTheme::mutedForeground());
            // Starts at y + 146, just under the art, which ends at y + 142.
            p.drawText(QRectF(x, y + kCell - 4, kCell, kLabel), Qt::AlignHCenter | Qt::AlignTop,
                       list[i].label);
        }
    }
    // Waits until the last callback has run, since the callbacks read theme colours while drawing.
    BurrowlyTheme::setAppearance(previous);
    return sheet;
}
