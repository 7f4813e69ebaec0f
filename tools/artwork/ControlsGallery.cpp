/*
 * Renders the themed controls by building a real widget tree, laying it out without showing it on
 * screen, and grabbing it as an image. Helper functions build one section each and return a widget
 * without a parent; adding it to a layout hands it to the tree, which the root owns. Hover and
 * press need a button's final size, so buttonMatrix only records them in a list, and putInto sends
 * the pointer events once layout is done. The appearance must be switched before the first widget
 * is built and restored after the last is destroyed. Widgets require a QApplication to exist.
 */
#include "ControlsGallery.h"

#include "model/InboxStatus.h"
#include "ui/theme/AvatarCircleView.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/HairlineDivider.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SegmentedPillControl.h"
#include "ui/theme/SurfaceBox.h"
#include "ui/theme/SymbolIcons.h"
#include "ui/theme/SymbolImageView.h"
#include "ui/theme/TruncatingLabel.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

using Token = BurrowlyTheme::Token;
using Variant = PillButton::Variant;

// Two mechanisms produce these looks: disabled and highlighted are set on the button when it is
// built, hovered and pressed come from pointer events after layout. highlightedHovered needs both.
enum class Look { rest, hovered, pressed, disabled, highlighted, highlightedHovered };

TruncatingLabel *caption(const QString &text, qreal size = 11, QFont::Weight weight = QFont::Normal,
                         Token color = Token::mutedForeground) {
    // Created without a parent. The caller must add it to a layout, which gives it an owner.
    auto *label = new TruncatingLabel(text);
    label->setFont(BurrowlyTheme::font(size, weight));
    label->setTextColor(color);
    return label;
}

TruncatingLabel *heading(const QString &text) {
    return caption(text, 13, QFont::DemiBold, Token::foreground);
}

// Puts a button into a state the way the pointer would: entering, then pressing.
void putInto(PillButton *button, Look look) {
    // Reads the current size, so it is right only after layout. A button of 80 by 28 gets the
    // point (40, 14), which is passed as the local, scene and global position alike.
    const QPointF inside(button->width() / 2.0, button->height() / 2.0);
    // A pressed button is entered first, as with a real pointer. sendEvent delivers at once and
    // does not take ownership, so the event can live on the stack and its effect is in place on
    // return.
    if (look == Look::hovered || look == Look::pressed || look == Look::highlightedHovered) {
        QEnterEvent enter(inside, inside, inside);
        QCoreApplication::sendEvent(button, &enter);
    }
    // No release follows, so the button is still held down when the picture is taken.
    if (look == Look::pressed) {
        QMouseEvent press(QEvent::MouseButtonPress, inside, inside, Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(button, &press);
    }
}

QString variantName(Variant variant) {
    switch (variant) {
    case Variant::primary:
        return u"primary"_s;
    case Variant::secondary:
        return u"secondary"_s;
    case Variant::outline:
        return u"outline"_s;
    case Variant::ghost:
        return u"ghost"_s;
    case Variant::destructive:
        return u"destructive"_s;
    case Variant::tinted:
        return u"tinted"_s;
    }
    // Reached only by a value outside the cases above; the row caption would then be blank.
    return {};
}

QWidget *row(std::initializer_list<QWidget *> widgets, int spacing = 8) {
    auto *container = new QWidget;
    auto *layout = new QHBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget *w : widgets)
        layout->addWidget(w, 0, Qt::AlignVCenter);
    // The stretch takes the spare width, so the widgets stay packed at the left. The vertical
    // alignment above keeps them at their own height when a neighbour is taller.
    layout->addStretch(1);
    return container;
}

// Buttons whose state is set after layout, once they have their final size.
struct PendingLook {
    // Not owned. The widget tree deletes the button, so the entry is valid only while the root
    // exists.
    PillButton *button;
    Look look;
};

// Builds a grid of 6 variants by 6 looks and appends all 36 buttons to pending. The caller must
// run putInto over that list after layout, or the hovered and pressed columns look like the others
// at rest.
QWidget *buttonMatrix(QList<PendingLook> &pending) {
    const QList<std::pair<Look, QString>> looks{
        {Look::rest, u"rest"_s},
        {Look::hovered, u"hovered"_s},
        {Look::pressed, u"pressed"_s},
        {Look::disabled, u"disabled"_s},
        {Look::highlighted, u"highlighted"_s},
        {Look::highlightedHovered, u"highlighted + hovered"_s},
    };
    const QList<Variant> variants{Variant::primary, Variant::secondary,   Variant::outline,
                                  Variant::ghost,   Variant::destructive, Variant::tinted};
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(14);
    layout->setVerticalSpacing(10);
    // Row 0 and column 0 hold the captions, hence the + 1 on both indexes: secondary (1) under
    // pressed (2) lands in row 2, column 3.
    for (int c = 0; c < looks.size(); ++c)
        layout->addWidget(caption(looks.at(c).second), 0, c + 1);
    for (int r = 0; r < variants.size(); ++r) {
        const Variant variant = variants.at(r);
        layout->addWidget(caption(variantName(variant)), r + 1, 0);
        for (int c = 0; c < looks.size(); ++c) {
            const Look look = looks.at(c).first;
            auto *button = new PillButton(u"发送"_s, u"paperplane"_s, variant);
            // These two do not depend on geometry, so they can be set before the button has its
            // size.
            button->setActiveHighlight(look == Look::highlighted || look == Look::highlightedHovered);
            button->setEnabled(look != Look::disabled);
            layout->addWidget(button, r + 1, c + 1, Qt::AlignLeft | Qt::AlignVCenter);
            // Looks without pointer events are listed too; putInto leaves such buttons alone.
            pending.append({button, look});
        }
    }
    return grid;
}

QWidget *panelButtons() {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The header row, as the panel builds it.
    auto *pet = new PillButton(u"桌宠开"_s, u"pawprint.fill"_s, Variant::ghost, 26, 9);
    // Shows the highlighted ghost button next to plain ones, at the header's tighter spacing of 4
    // instead of the default 8.
    pet->setActiveHighlight(true);
    layout->addWidget(row({pet, new PillButton(QString(), u"arrow.clockwise"_s, Variant::ghost, 26, 7),
                           new PillButton(QString(), u"ellipsis"_s, Variant::ghost, 26, 7),
                           new PillButton(QString(), u"gearshape"_s, Variant::ghost, 26, 7),
                           new PillButton(QString(), u"xmark"_s, Variant::ghost, 26, 7),
                           new PillButton(u"返回"_s, u"chevron.left"_s, Variant::ghost, 26, 8),
                           new PillButton(u"网页"_s, u"arrow.up.right"_s, Variant::outline, 25, 9)},
                          4));
    layout->addWidget(row({new PillButton(u"处理"_s, std::nullopt, Variant::outline, 24, 10),
                           new PillButton(u"查看运行记录"_s, u"doc.text"_s, Variant::outline, 24, 10),
                           new PillButton(u"发送测试通知"_s, u"bell.badge"_s, Variant::secondary, 28, 12),
                           new PillButton(u"派给 Agent 拟稿"_s, u"sparkles"_s, Variant::primary, 28, 12)}));
    // The last two buttons are edge cases: one has neither text nor symbol, the other asks for a
    // symbol name that its own text calls unknown.
    layout->addWidget(row({new PillButton(u"取消"_s, std::nullopt, Variant::ghost, 25, 10),
                           new PillButton(u"确认发送"_s, u"paperplane.fill"_s, Variant::primary, 25, 11),
                           new PillButton(u"忽略"_s, u"archivebox"_s, Variant::outline, 29, 12),
                           new PillButton(u"发送回复"_s, u"paperplane"_s, Variant::primary, 29, 14),
                           new PillButton(u"重启"_s, u"arrow.clockwise"_s, Variant::destructive, 28, 12),
                           new PillButton(QString(), std::nullopt, Variant::secondary, 28, 12),
                           new PillButton(u"未知符号"_s, u"no.such.symbol"_s, Variant::tinted, 28, 12)}));
    return column;
}

QWidget *segmentedControls() {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // There are two segments, so 0 and 1 are valid and 2 is one past the end. It is included to
    // show a control with no segment selected, as its caption says.
    for (int selected : {0, 1, 2}) {
        auto *control = new SegmentedPillControl({u"待处理 (3)"_s, u"全部 (12)"_s});
        control->setSelectedIndex(selected);
        // Fixes one width for all three controls, since row() would otherwise leave it to each
        // control's own size policy.
        control->setFixedWidth(388);
        layout->addWidget(
            row({control, caption(selected < 2 ? u"selectedIndex %1"_s.arg(selected)
                                               : u"selectedIndex %1 (none shown)"_s.arg(selected))}));
    }
    return column;
}

QWidget *avatarsAndBadges() {
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    // The names exercise how the circle derives its content: Chinese and Latin text, leading
    // spaces, an empty name, and an emoji that takes two UTF-16 units. The flag is true for the
    // agents.
    layout->addWidget(
        row({new AvatarCircleView(u"王小明"_s, false), new AvatarCircleView(u"  alice"_s, false),
             new AvatarCircleView(QString(), false), new AvatarCircleView(u"🐭 mouse"_s, false),
             new AvatarCircleView(u"Burrowly Agent"_s, true), new AvatarCircleView(u"拟稿助手"_s, true),
             caption(u"people · agent"_s)}));
    auto *badges = new QWidget;
    auto *badgeLayout = new QHBoxLayout(badges);
    badgeLayout->setContentsMargins(0, 0, 0, 0);
    badgeLayout->setSpacing(8);
    // The badges follow allCases and take their colours from the theme, so this row needs no list
    // of statuses of its own.
    for (InboxStatus status : allCases<InboxStatus>()) {
        const BurrowlyTheme::StatusColors colors = BurrowlyTheme::statusColors(status);
        badgeLayout->addWidget(new BadgePillView(label(status), colors.bg, colors.fg), 0, Qt::AlignVCenter);
    }
    // Built without colours, to show what the pill falls back to.
    badgeLayout->addWidget(new BadgePillView(u"默认"_s), 0, Qt::AlignVCenter);
    badgeLayout->addStretch(1);
    layout->addWidget(badges);
    return column;
}

SurfaceBox *sample(SurfaceBox *box, const QString &text, Token textColor, int width) {
    // Installs a layout on the box, so the box must not have one yet. At a width of 120 the
    // margins leave 96 by 22 for the label.
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 9, 12, 9);
    auto *label = caption(text, 12, QFont::Medium, textColor);
    layout->addWidget(label);
    box->setFixedSize(width, 40);
    return box;
}

QWidget *surfaces() {
    // The stroke width has its own setter, so this box is prepared before the list below, which
    // can hold only expressions.
    auto *thick = new SurfaceBox(Token::card, ThemeColor(Token::primary), 14);
    thick->setStrokeWidth(4);
    auto *strip = row(
        {sample(new SurfaceBox(Token::surface, ThemeColor(Token::border)), u"card"_s, Token::foreground, 120),
         sample(new SurfaceBox(Token::warningBg, ThemeColor(Token::border), 10), u"banner"_s,
                Token::warningText, 120),
         sample(new SurfaceBox(Token::primaryTintedBg, ThemeColor(Token::primary, 0.35), 11),
                u"confirm bar"_s, Token::primaryTintedText, 120),
         sample(new SurfaceBox(Token::primary, std::nullopt, 15), u"reply bubble"_s, Token::primaryForeground,
                120),
         sample(thick, u"stroke 4"_s, Token::foreground, 120)});
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(strip);
    layout->addWidget(caption(u"hairline divider"_s));
    // Added to the column directly so that it can span the full width; row() would give the spare
    // width to its trailing stretch.
    layout->addWidget(new HairlineDivider);
    return column;
}

QWidget *symbols() {
    auto *grid = new QWidget;
    auto *layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(10);
    layout->setVerticalSpacing(6);
    const QStringList names = SymbolIcons::names();
    const int perRow = 2;
    for (int i = 0; i < names.size(); ++i) {
        const int r = i / perRow;
        // Each symbol fills five grid columns: three sizes, the tinted copy and the name. Symbol 3
        // goes to row 1 starting at column 5, with its name in column 9. An odd number of symbols
        // leaves the right half of the last row empty.
        const int c = (i % perRow) * 5;
        int col = c;
        for (qreal size : {11.5, 12.5, 30.0}) {
            auto *view = new SymbolImageView;
            view->setSymbol(names.at(i), size);
            view->setTint(Token::foreground);
            layout->addWidget(view, r, col++, Qt::AlignCenter);
        }
        auto *tinted = new SymbolImageView;
        tinted->setSymbol(names.at(i), 30);
        tinted->setTint(Token::primary);
        layout->addWidget(tinted, r, col++, Qt::AlignCenter);
        auto *name = caption(names.at(i), 11.5, QFont::Normal, Token::foreground);
        // Sets a floor for the name column, so that the label is not squeezed below 120.
        name->setMinimumWidth(120);
        layout->addWidget(name, r, col++);
    }
    return grid;
}

} // namespace

QImage renderControlsGallery(bool dark) {
    // Saved before the switch because the setting is shared by the whole process. There is no
    // early return below, so the restore at the end is reached on the normal path.
    const Appearance previous = BurrowlyTheme::appearance();
    BurrowlyTheme::setAppearance(dark ? Appearance::dark : Appearance::light);

    auto root = std::make_unique<SurfaceBox>(Token::background, std::nullopt, 0);
    // Must be set before show(). The widgets then get polished and laid out as if visible, but no
    // window appears.
    root->setAttribute(Qt::WA_DontShowOnScreen);
    auto *layout = new QVBoxLayout(root.get());
    layout->setContentsMargins(16, 16, 16, 20);
    layout->setSpacing(12);
    QList<PendingLook> pending;
    layout->addWidget(heading(dark ? u"Controls — dark"_s : u"Controls — light"_s));
    layout->addWidget(new HairlineDivider);
    layout->addWidget(heading(u"PillButton: variant × state"_s));
    layout->addWidget(buttonMatrix(pending));
    layout->addWidget(heading(u"PillButton: the panel's buttons, heights 24–29"_s));
    layout->addWidget(panelButtons());
    layout->addWidget(heading(u"SegmentedPillControl"_s));
    layout->addWidget(segmentedControls());
    layout->addWidget(heading(u"AvatarCircleView and BadgePillView (every status)"_s));
    layout->addWidget(avatarsAndBadges());
    layout->addWidget(heading(u"SurfaceBox and HairlineDivider"_s));
    layout->addWidget(surfaces());
    layout->addWidget(heading(u"Symbols: 11.5, 12.5, 30, tinted"_s));
    layout->addWidget(symbols());

    // The order matters: showing polishes the widgets, which can change their size hints; then the
    // root takes its preferred size, the layout is applied, and queued events are delivered. Only
    // after that do the buttons have the sizes putInto reads.
    root->show();
    root->resize(root->sizeHint());
    layout->activate();
    QCoreApplication::sendPostedEvents();
    for (const PendingLook &p : std::as_const(pending))
        putInto(p.button, p.look);

    // grab() renders at the widget's device pixel ratio. Resetting it to 1 makes one image pixel
    // one drawing unit; with a ratio of 2 left in place, stackVertically would reserve the full
    // pixel height but draw the sheet at half size.
    QImage image = root->grab().toImage();
    image.setDevicePixelRatio(1);
    // Destroys the tree before the appearance changes back, so none of its widgets live through
    // the switch. The pointers in pending dangle from here on.
    root.reset();
    BurrowlyTheme::setAppearance(previous);
    return image;
}
