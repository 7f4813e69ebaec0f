/*
 * Draws a contact sheet with one row per tray state and, within a row, one strip per panel colour.
 * Each state becomes a Look whose inks come from MenuBarController, and TrayIconEngine renders
 * that Look once per size for both the real-size and the enlarged copy. A first pass over kSizes
 * fixes the row and strip dimensions that the drawing loop then steps through, so the two passes
 * must change together.
 */
#include "TrayPanels.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/tray/MenuBarController.h"
#include "ui/tray/TrayIconEngine.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

struct State {
    QString label;
    PetMood mood;
    QString badge;
    qreal swing = 0;
};

constexpr int kZoom = 4;
constexpr int kGap = 12;
constexpr int kLabelWidth = 150;
const QList<int> kSizes{16, 22, 32, 48};

} // namespace

QImage renderTrayPanels() {
    const QList<State> states{
        {u"idle"_s, PetMood::idle(), QString()},        {u"ringing"_s, PetMood::idle(), QString(), 0.4},
        {u"3 open"_s, PetMood::alert(3), u"3"_s},       {u"42 open"_s, PetMood::alert(42), u"42"_s},
        {u"100 open"_s, PetMood::alert(100), u"99+"_s}, {u"working"_s, PetMood::working(), u"…"_s},
        {u"offline"_s, PetMood::offline(), QString()},  {u"offline, 5 open"_s, PetMood::offline(), u"5"_s},
    };
    // With the sizes above, a row is 48 * 4 + 12 = 204 pixels high and a strip is 5 * 118 + 4 * 24
    // = 686 wide.
    int rowHeight = 0;
    int stripWidth = 0;
    for (int size : kSizes) {
        rowHeight = std::max(rowHeight, size * kZoom);
        stripWidth += size + kGap + size * kZoom + kGap;
    }
    rowHeight += kGap;
    const QList<QColor> panels{QColor(0x35, 0x35, 0x35), QColor(0xf0, 0xf0, 0xf0)};
    QImage sheet(kLabelWidth + stripWidth * int(panels.size()) + kGap, rowHeight * int(states.size()) + kGap,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setFont(BurrowlyTheme::font(12, QFont::Medium));
    for (qsizetype row = 0; row < states.size(); ++row) {
        const State &state = states.at(row);
        const int top = kGap + int(row) * rowHeight;
        p.setPen(Qt::black);
        p.drawText(QRect(kGap, top, kLabelWidth - kGap, rowHeight - kGap), Qt::AlignVCenter, state.label);
        const TrayIconEngine::Look look{state.mood,
                                        state.swing,
                                        MenuBarController::trayInk(),
                                        state.badge,
                                        MenuBarController::trayBadgeFill(),
                                        Qt::white};
        // Runs on across both panels: one panel's sizes advance it by exactly stripWidth, so the
        // second starts at 150 + 686 = 836.
        int x = kLabelWidth;
        for (const QColor &panel : panels) {
            // Starting half a gap above the row makes the bands of neighbouring rows touch.
            p.fillRect(QRect(x, top - kGap / 2, stripWidth, rowHeight), panel);
            for (int size : kSizes) {
                const QImage icon = TrayIconEngine::render(look, QSize(size, size));
                const int y = top + (rowHeight - kGap - size) / 2;
                p.drawImage(x + kGap / 2, y, icon);
                x += size + kGap;
                // QPainter scales without smoothing unless told otherwise, which keeps the pixel
                // edges hard.
                p.drawImage(QRect(x, top, size * kZoom, size * kZoom), icon);
                x += size * kZoom + kGap;
            }
        }
    }
    return sheet;
}
