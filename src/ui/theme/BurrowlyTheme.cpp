/*
 * Turns colour tokens into colours for the light or dark appearance and tells the program when
 * that appearance changes. The current appearance is one process-wide atomic value; the overloads
 * without an appearance argument read it at the moment of the call, so a colour a caller has
 * stored does not follow later changes. setAppearance() stores the new value, then emits the
 * notifier's signal, then repaints the visible widgets. followAppearance() feeds it from a source.
 */
#include "ui/theme/BurrowlyTheme.h"

#include <QApplication>
#include <QWidget>

#include <array>
#include <atomic>

namespace {

// The colour is packed as 0xRRGGBB, with the opacity apart as a fraction from 0 to 1.
struct TokenValue {
    quint32 rgb;
    qreal alpha;
};

struct TokenPair {
    TokenValue light;
    TokenValue dark;
};

constexpr TokenValue solid(quint32 rgb) {
    return {rgb, 1.0};
}
// Translucent black and white serve the border tokens, which therefore tint whatever they are
// drawn over.
constexpr TokenValue black(qreal alpha) {
    return {0x000000, alpha};
}
constexpr TokenValue white(qreal alpha) {
    return {0xFFFFFF, alpha};
}

// Indexed by BurrowlyTheme::Token; a compile-time table, so there is nothing to create
// lazily and nothing to race on.
constexpr std::array<TokenPair, BurrowlyTheme::tokenCount> tokenTable{{
    {solid(0xFFFFFF), solid(0x171717)}, // background
    {solid(0xFAFAFA), solid(0x1D1D1F)}, // surface
    {solid(0xFFFFFF), solid(0x242426)}, // card
    {solid(0xF4F4F5), solid(0x2C2C2E)}, // muted
    {solid(0xF1F4F9), solid(0x31333A)}, // hover
    {solid(0xEDF3FF), solid(0x1D2944)}, // selected
    {black(0.085), white(0.11)},        // border
    {black(0.15), white(0.18)},         // strongBorder
    {solid(0x171717), solid(0xFAFAFA)}, // foreground
    {solid(0x3F3F46), solid(0xD4D4D8)}, // secondaryForeground
    {solid(0x737373), solid(0xA1A1AA)}, // mutedForeground
    {solid(0x155DFC), solid(0x3B82F6)}, // primary
    {solid(0x193CB8), solid(0x60A5FA)}, // primaryHover
    {solid(0xF8FAFC), solid(0xF8FAFC)}, // primaryForeground
    {solid(0xEAF1FF), solid(0x1C2B4D)}, // primaryTintedBg
    {solid(0x193CB8), solid(0x93C5FD)}, // primaryTintedText
    {solid(0xDC2626), solid(0xF87171)}, // destructive
    {solid(0xFEF2F2), solid(0x3D1B1E)}, // destructiveBg
    {solid(0xFEE2E2), solid(0x512226)}, // destructiveHoverBg
    {solid(0x16A34A), solid(0x4ADE80)}, // success
    {solid(0xECFDF3), solid(0x143321)}, // successBg
    {solid(0x15803D), solid(0x86EFAC)}, // successText
    {solid(0xD97706), solid(0xFBBF24)}, // warning
    {solid(0xFFFBEB), solid(0x3A2910)}, // warningBg
    {solid(0xB45309), solid(0xFDE68A)}, // warningText
}};

std::atomic<Appearance> &currentAppearance() {
    // Set up once, on first use: an override from the environment wins, otherwise the start is
    // light. A later change of the environment has no effect.
    static std::atomic<Appearance> value{
        AppearanceRules::overrideFromEnvironment().value_or(Appearance::light)};
    return value;
}

} // namespace

QColor BurrowlyTheme::color(Token token) {
    return color(token, appearance());
}

QColor BurrowlyTheme::color(Token token, Appearance appearance) {
    // The token's number is the row, so the enum and the table must keep the same order. A row
    // left out at the end would be zero-filled and give a fully transparent colour, while a number
    // past the end makes at() throw.
    const TokenPair &pair = tokenTable.at(std::size_t(token));
    const TokenValue &value = appearance == Appearance::dark ? pair.dark : pair.light;
    return hex(value.rgb, value.alpha);
}

BurrowlyTheme::StatusColors BurrowlyTheme::statusColors(InboxStatus status) {
    return statusColors(status, appearance());
}

BurrowlyTheme::StatusColors BurrowlyTheme::statusColors(InboxStatus status, Appearance appearance) {
    const auto pair = [appearance](Token bg, Token fg) {
        return StatusColors{color(bg, appearance), color(fg, appearance)};
    };
    switch (status) {
    case InboxStatus::newItem:
        return pair(Token::primaryTintedBg, Token::primaryTintedText);
    case InboxStatus::dispatched:
        return pair(Token::warningBg, Token::warningText);
    case InboxStatus::drafted:
        return pair(Token::successBg, Token::successText);
    case InboxStatus::failed:
        return pair(Token::destructiveBg, Token::destructive);
    // These two share the neutral pair below, as would a value outside the enum. With no default
    // label, a compiler that checks enum switches can report a status that has no case.
    case InboxStatus::replied:
    case InboxStatus::dismissed:
        break;
    }
    return pair(Token::muted, Token::mutedForeground);
}

QFont BurrowlyTheme::font(qreal size, QFont::Weight weight) {
    QFont f = QGuiApplication::font();
    // The size is given in pixels at 96 per inch and converted to points at 72 per inch: 10.5
    // becomes 7.875.
    f.setPointSizeF(size * 72.0 / 96.0);
    f.setWeight(weight);
    return f;
}

// Works on a copy of the palette passed in, so roles not set here keep their values. The colours
// are those of the current appearance, and a palette built earlier has to be rebuilt after a
// change.
QPalette BurrowlyTheme::stockPalette(QPalette palette) {
    const auto set = [&palette](QPalette::ColorRole role, Token token,
                                QPalette::ColorGroup group = QPalette::All) {
        palette.setColor(group, role, color(token));
    };
    set(QPalette::Window, Token::background);
    set(QPalette::WindowText, Token::foreground);
    set(QPalette::Base, Token::card);
    set(QPalette::AlternateBase, Token::muted);
    set(QPalette::Text, Token::foreground);
    set(QPalette::Button, Token::card);
    set(QPalette::ButtonText, Token::foreground);
    set(QPalette::PlaceholderText, Token::mutedForeground);
    set(QPalette::Highlight, Token::primary);
    set(QPalette::HighlightedText, Token::primaryForeground);
    set(QPalette::ToolTipBase, Token::card);
    set(QPalette::ToolTipText, Token::foreground);
    // This must follow the calls above, since setting a role for all groups would overwrite its
    // disabled colour.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        set(role, Token::mutedForeground, QPalette::Disabled);
    return palette;
}

QFont BurrowlyTheme::tabularFont(qreal size, QFont::Weight weight) {
    return font(size, weight);
}

QColor BurrowlyTheme::hex(quint32 rgb, qreal alpha) {
    // Each byte is shifted out and scaled to 0 to 1: 0x155DFC gives 21, 93 and 252, each divided
    // by 255.
    return QColor::fromRgbF(float(((rgb >> 16) & 0xFF) / 255.0), float(((rgb >> 8) & 0xFF) / 255.0),
                            float((rgb & 0xFF) / 255.0), float(alpha));
}

Appearance BurrowlyTheme::appearance() {
    return currentAppearance().load();
}

void BurrowlyTheme::setAppearance(Appearance appearance) {
    // The exchange stores the new value and returns the old one in a single step, so setting the
    // same appearance again neither signals nor repaints. The value is in place before the signal,
    // so slots that ask for colours get the new ones.
    if (currentAppearance().exchange(appearance) == appearance)
        return;
    Q_EMIT notifier()->appearanceChanged(appearance);
    // Without a QApplication, as in a program with no widgets, the signal is all that happens.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // Every widget, not only top levels: native child windows and widgets outside
        // the changed region would otherwise keep their old colours.
        const QWidgetList widgets = QApplication::allWidgets();
        for (QWidget *widget : widgets) {
            // Hidden widgets are passed over, as they are painted anyway when they are shown.
            if (widget->isVisible())
                widget->update();
        }
    }
}

void BurrowlyTheme::followAppearance(AppearanceSource &source) {
    // The source's present value is taken at once; the handler brings only later changes.
    setAppearance(source.current());
    source.setChangeHandler([](Appearance appearance) { setAppearance(appearance); });
}

BurrowlyThemeNotifier *BurrowlyTheme::notifier() {
    // Created on first use and never deleted, so the pointer stays valid until the process ends.
    static BurrowlyThemeNotifier *instance = new BurrowlyThemeNotifier;
    return instance;
}
