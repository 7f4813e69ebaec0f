#pragma once

#include "model/InboxStatus.h"
#include "platform/Appearance.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPalette>

// Every colour and font the interface draws with. Interface tokens have a light and a
// dark form and the plain accessors resolve them against the current appearance at the
// moment of the call, which is why widgets ask for them inside paintEvent and never
// keep the returned QColor: after an appearance change a redraw is all it takes. The
// mascot tokens are the same in both appearances.
class BurrowlyTheme {
public:
    BurrowlyTheme() = delete;

    enum class Token {
        background,
        surface,
        card,
        muted,
        hover,
        selected,
        border,
        strongBorder,
        foreground,
        secondaryForeground,
        mutedForeground,
        primary,
        primaryHover,
        primaryForeground,
        primaryTintedBg,
        primaryTintedText,
        destructive,
        destructiveBg,
        destructiveHoverBg,
        success,
        successBg,
        successText,
        warning,
        warningBg,
        warningText,
    };
    static constexpr int tokenCount = int(Token::warningText) + 1;

    static QColor color(Token token);
    static QColor color(Token token, Appearance appearance);

    static QColor background() { return color(Token::background); }
    static QColor surface() { return color(Token::surface); }
    static QColor card() { return color(Token::card); }
    static QColor muted() { return color(Token::muted); }
    static QColor hover() { return color(Token::hover); }
    static QColor selected() { return color(Token::selected); }
    static QColor border() { return color(Token::border); }
    static QColor strongBorder() { return color(Token::strongBorder); }
    static QColor foreground() { return color(Token::foreground); }
    static QColor secondaryForeground() { return color(Token::secondaryForeground); }
    static QColor mutedForeground() { return color(Token::mutedForeground); }
    static QColor primary() { return color(Token::primary); }
    static QColor primaryHover() { return color(Token::primaryHover); }
    static QColor primaryForeground() { return color(Token::primaryForeground); }
    static QColor primaryTintedBg() { return color(Token::primaryTintedBg); }
    static QColor primaryTintedText() { return color(Token::primaryTintedText); }
    static QColor destructive() { return color(Token::destructive); }
    static QColor destructiveBg() { return color(Token::destructiveBg); }
    static QColor destructiveHoverBg() { return color(Token::destructiveHoverBg); }
    static QColor success() { return color(Token::success); }
    static QColor successBg() { return color(Token::successBg); }
    static QColor successText() { return color(Token::successText); }
    static QColor warning() { return color(Token::warning); }
    static QColor warningBg() { return color(Token::warningBg); }
    static QColor warningText() { return color(Token::warningText); }

    // Mascot colours, fixed sRGB.
    static QColor folderBack() { return hex(0x193CB8); }
    static QColor folderFront() { return hex(0x2B7FFF); }
    static QColor mouseFur() { return hex(0xF3B866); }
    static QColor mouseInnerEar() { return hex(0xFF9CAB); }
    static QColor mouseCheek() { return hex(0xFFF2DC); }
    static QColor mouseEye() { return hex(0x162456); }
    static QColor mouseNose() { return hex(0xEF6F88); }
    static QColor bellGold() { return hex(0xFFD24C); }
    static QColor bellRim() { return hex(0xF59E0B); }
    static QColor bellClapper() { return hex(0xD97706); }
    static QColor bellHighlight() { return hex(0xFFF3B0); }
    static QColor bellWave() { return hex(0xFFBE2E); }

    struct StatusColors {
        QColor bg;
        QColor fg;
        bool operator==(const StatusColors &) const = default;
    };
    // Badge colours of an item's status; replied and dismissed share the neutral pair.
    static StatusColors statusColors(InboxStatus status);
    static StatusColors statusColors(InboxStatus status, Appearance appearance);

    // Sizes are design points. A design point is one logical pixel (the unit every size,
    // padding and radius of the interface is given in), so text keeps its proportion to
    // the boxes around it: the font gets the point size that renders at exactly `size`
    // logical pixels at Qt's standard 96 dpi (that of QImage and of an unscaled desktop).
    // Point rather than pixel sizing keeps fractional sizes such as 11.5 and still
    // follows a desktop whose font dpi was raised.
    static QFont font(qreal size, QFont::Weight weight = QFont::Normal);
    // base with the tokens of the current appearance in the roles stock widgets paint
    // from (menus, message boxes, editors): they know nothing of tokens.
    static QPalette stockPalette(QPalette base);
    // Counters and times: the digits of the sans-serif faces a Linux desktop ships
    // (Noto Sans, DejaVu Sans, Noto Sans CJK) are already of equal width, so this is the
    // application font too; it stays a separate entry so callers say what they need.
    static QFont tabularFont(qreal size, QFont::Weight weight = QFont::Normal);

    // sRGB colour from 0xRRGGBB.
    static QColor hex(quint32 rgb, qreal alpha = 1.0);

    // The process-wide appearance every plain accessor resolves against. It starts from
    // BURROWLY_APPEARANCE when set, else light, until an AppearanceSource is followed.
    static Appearance appearance();
    // Changing it schedules a repaint of every widget and emits changed() on notifier(),
    // for widgets that copy a token into a palette and must re-apply it.
    static void setAppearance(Appearance appearance);
    // Takes the source's current value now and on every change. The source must outlive
    // the process's use of the theme (the application shell owns it).
    static void followAppearance(AppearanceSource &source);

    static class BurrowlyThemeNotifier *notifier();
};

class BurrowlyThemeNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
Q_SIGNALS:
    void appearanceChanged(Appearance appearance);
};
