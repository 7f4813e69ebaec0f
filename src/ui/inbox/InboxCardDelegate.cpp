/*
 * Measures and paints the cards of the inbox list, with both jobs resting on measure so that a row
 * is as tall as what is drawn in it. sizeHint goes through cardHeight to get a row's height and
 * adds the gaps around the card; paint takes those gaps off again with cardRect and lays out the
 * lines from the same measurements. This holds only while both arrive at the same content width
 * and use the same fonts. The hovered id is the one piece of state that changes between paints,
 * and it affects colours, not sizes.
 */
#include "ui/inbox/InboxCardDelegate.h"

#include "model/DateFormatters.h"
#include "ui/controls/TextLines.h"
#include "ui/inbox/InboxListModel.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/BurrowlyTheme.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

// The cast is unchecked: the index must be valid and come straight from an InboxListModel. A proxy
// model in between would make this undefined behaviour.
const InboxListRow &rowOf(const QModelIndex &index) {
    return static_cast<const InboxListModel *>(index.model())->row(index.row());
}

// The texts of a card are drawn on one line each.
QString oneLine(QString text) {
    // Characters are replaced one for one, so the length stays the same and a "\r\n" pair becomes
    // two spaces.
    for (QChar &ch : text) {
        if (ch == u'\n' || ch == u'\r' || ch == QChar::LineSeparator || ch == QChar::ParagraphSeparator)
            ch = u' ';
    }
    return text;
}

} // namespace

// Each line is as tall as the text on it needs, fallback fonts included, and its baseline
// sits that line's ascent below its top.
struct InboxCardDelegate::CardLines {
    QString title;
    QString time;
    InboxPanelRules::MetaLine meta;
    TextLines::LineBox titleBox;
    TextLines::LineBox timeBox;
    TextLines::LineBox previewBox;
    TextLines::LineBox metaBox;
    int topHeight = 0;
    int previewLines = 1;
    // The distance from one preview baseline to the next.
    qreal previewAdvance = 0;
    int previewHeight = 0;
    int metaHeight = 0;

    int height() const {
        // With a top row of 20, a preview of 32 and a meta line of 14 this is 20 + 20 + 4 + 32 + 4
        // + 14 = 94. paint stacks its lines with the same terms, so a change here needs one there.
        return 2 * contentInsetY + topHeight + columnSpacing + previewHeight + columnSpacing + metaHeight;
    }
};

// The fonts are built once and shared by measuring and painting, as both run for many rows.
InboxCardDelegate::InboxCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_titleFont(BurrowlyTheme::font(13, QFont::Medium))
    , m_titleAccentFont(BurrowlyTheme::font(13, QFont::DemiBold))
    , m_badgeFont(BurrowlyTheme::font(BadgePillView::fontSize, QFont::Medium))
    , m_timeFont(BurrowlyTheme::tabularFont(11))
    , m_previewFont(BurrowlyTheme::font(12))
    , m_metaFont(BurrowlyTheme::tabularFont(10.5)) {}

QRect InboxCardDelegate::cardRect(const QRect &rowRect, int row, int rowCount) {
    // Of three rows, the first is inset by 2 above and 8 below, the middle one by 0 and 8, the
    // last by 0 and 14. A single row is first and last at once and gets 2 and 14.
    const int top = row == 0 ? topMargin : 0;
    const int bottom = row == rowCount - 1 ? bottomMargin : spacing;
    return rowRect.adjusted(sideMargin, top, -sideMargin, -bottom);
}

// contentWidth decides only how many lines the preview takes; title and meta line keep to one line
// and are elided when painted.
InboxCardDelegate::CardLines InboxCardDelegate::measure(const InboxListRow &row, int contentWidth) const {
    CardLines lines;
    lines.title = oneLine(row.item.conversationTitle);
    lines.time = DateFormatters::formatCompact(row.item.createdAt);
    lines.meta = InboxPanelRules::cardMetaLine(row.item, row.displayStatus);
    lines.meta.text = oneLine(lines.meta.text);
    // Picked by the same test as in paint, since the accent font may have other metrics.
    const QFont &titleFont = this->titleFont(InboxPanelRules::isUnreadAccent(row.displayStatus));
    lines.titleBox = TextLines::lineBox(lines.title, titleFont);
    lines.timeBox = TextLines::lineBox(lines.time, m_timeFont);
    lines.previewBox = TextLines::lineBox(row.preview(), m_previewFont);
    lines.metaBox = TextLines::lineBox(lines.meta.text, m_metaFont);

    // The same sum as badgeHeight in paint; the top row must have room for the pill, not just its
    // text.
    const int badge = qCeil(QFontMetricsF(m_badgeFont).height() + 2 * BadgePillView::verticalInset);
    lines.topHeight = qMax(qMax(qCeil(lines.titleBox.height()), badge), qCeil(lines.timeBox.height()));
    lines.previewLines = row.previewLineCount(m_previewFont, contentWidth);
    // Some fonts report a negative leading, which would push the two lines into each other.
    lines.previewAdvance = lines.previewBox.height() + qMax(0.0, QFontMetricsF(m_previewFont).leading());
    // Leading counts between lines, not after the last. With a box of 15.2 and a leading of 0.5,
    // one line takes 16 and two take 15.7 + 15.2 = 30.9, rounded up to 31.
    lines.previewHeight = qCeil(lines.previewAdvance * (lines.previewLines - 1) + lines.previewBox.height());
    lines.metaHeight = qCeil(lines.metaBox.height());
    return lines;
}

int InboxCardDelegate::cardHeight(const InboxListRow &row, int cardWidth) const {
    return measure(row, cardWidth - 2 * contentInsetX).height();
}

QSize InboxCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    // The width decides the wrapping and so the height, hence the viewport's width is preferred
    // and option.rect is used only without a view. A viewport of 416 gives a card of 392 and a
    // content width of 368.
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int rowCount = index.model()->rowCount();
    // These gaps must match those in cardRect, or the card would be drawn taller or shorter than
    // it was measured.
    const int top = index.row() == 0 ? topMargin : 0;
    const int bottom = index.row() == rowCount - 1 ? bottomMargin : spacing;
    return QSize(width, top + cardHeight(rowOf(index), width - 2 * sideMargin) + bottom);
}

void InboxCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    using namespace InboxPanelRules;
    const InboxListRow &row = rowOf(index);
    // Without the empty check, a row with an empty id would light up while nothing is hovered.
    const bool hovered = !m_hoveredId.isEmpty() && m_hoveredId == row.item.id;
    // The view marks its current card while it has the focus, and says whether the
    // keyboard brought it there: only then is the ring drawn.
    const bool focused =
        (option.state & QStyle::State_HasFocus) && (option.state & QStyle::State_KeyboardFocusChange);
    const QRect card = cardRect(option.rect, index.row(), index.model()->rowCount());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    // Half a pixel inwards, so the border of width 1 falls inside the card's edge instead of
    // straddling it.
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter->fillPath(shape, hovered ? BurrowlyTheme::hover() : BurrowlyTheme::card());
    painter->strokePath(shape, QPen(hovered ? BurrowlyTheme::strongBorder() : BurrowlyTheme::border(), 1.0));
    if (focused) {
        // The keyboard's place in the list, drawn outside the card so the card itself
        // looks as it always does.
        QPainterPath ring;
        // The radius grows by the same 2 as the outline, which keeps the ring's corners parallel
        // to the card's.
        ring.addRoundedRect(QRectF(card).adjusted(-2, -2, 2, 2), cornerRadius + 2, cornerRadius + 2);
        painter->strokePath(ring, QPen(BurrowlyTheme::primary(), 2.0));
    }

    const QRect content = card.adjusted(contentInsetX, contentInsetY, -contentInsetX, -contentInsetY);
    const CardLines lines = measure(row, content.width());
    const int topHeight = lines.topHeight;
    // Centred in the top row by its own height; drawn from the baseline, so nothing is cut.
    const auto centredBaseline = [&](const TextLines::LineBox &box) {
        // In a top row of 20, a box of 16 with an ascent of 12 starts 2 down and has its baseline
        // at 14.
        return content.top() + (topHeight - box.height()) / 2.0 + box.ascent;
    };

    // Top row, right to left: time, badge, then the title in what is left.
    const QFontMetricsF timeMetrics(m_timeFont);
    const int timeWidth = qCeil(timeMetrics.horizontalAdvance(lines.time));
    // QRect::right() is the last pixel inside, hence the + 1: content from 24 with width 368 has
    // right() 391, and a time 40 wide starts at 352.
    const QRect timeRect(content.right() + 1 - timeWidth, content.top(), timeWidth, topHeight);
    painter->setFont(m_timeFont);
    painter->setPen(BurrowlyTheme::mutedForeground());
    painter->drawText(QPointF(timeRect.left(), centredBaseline(lines.timeBox)), lines.time);

    const QString badge = label(row.displayStatus);
    const QFontMetricsF badgeMetrics(m_badgeFont);
    const qreal badgeWidth =
        qCeil(badgeMetrics.horizontalAdvance(badge) + 2 * BadgePillView::horizontalInset);
    const qreal badgeHeight = qCeil(badgeMetrics.height() + 2 * BadgePillView::verticalInset);
    const QRectF badgeRect(timeRect.left() - rowSpacing - badgeWidth,
                           content.top() + (topHeight - badgeHeight) / 2.0, badgeWidth, badgeHeight);
    const BurrowlyTheme::StatusColors colors = BurrowlyTheme::statusColors(row.displayStatus);
    QPainterPath capsule;
    // Half the height as radius turns both ends into semicircles.
    capsule.addRoundedRect(badgeRect, badgeHeight / 2, badgeHeight / 2);
    painter->fillPath(capsule, colors.bg);
    painter->setFont(m_badgeFont);
    painter->setPen(colors.fg);
    painter->drawText(badgeRect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextDontClip, badge);

    // The spacer between title and badge is a stack item of its own: two gaps.
    const QFont &titleFont = this->titleFont(isUnreadAccent(row.displayStatus));
    // Rounded down so the title never reaches into the gap. With the badge at 300.0 the title ends
    // at 288.
    const int titleRight = qFloor(badgeRect.left()) - 2 * rowSpacing;
    // A long badge on a narrow card can leave less than nothing; zero keeps the width valid for
    // eliding.
    const int titleWidth = qMax(0, titleRight - content.left());
    painter->setFont(titleFont);
    painter->setPen(BurrowlyTheme::foreground());
    painter->drawText(QPointF(content.left(), centredBaseline(lines.titleBox)),
                      QFontMetricsF(titleFont).elidedText(lines.title, Qt::ElideRight, titleWidth));

    // Preview, at most two lines.
    const int previewTop = content.top() + topHeight + columnSpacing;
    painter->setFont(m_previewFont);
    painter->setPen(BurrowlyTheme::secondaryForeground());
    // Wrapped with the font and width the line count was taken at, so the lines fit the height set
    // aside for them.
    const QStringList previewLines = lines.previewLines == 1
                                         ? QStringList{row.preview()}
                                         : TextLines::wrap(row.preview(), m_previewFont, content.width(), 2);
    qreal baseline = previewTop + lines.previewBox.ascent;
    for (const QString &line : previewLines) {
        painter->drawText(QPointF(content.left(), baseline), line);
        baseline += lines.previewAdvance;
    }

    // Uses the rounded preview height, as CardLines::height does, so the meta line ends at the
    // content's bottom edge.
    const int metaTop = previewTop + lines.previewHeight + columnSpacing;
    painter->setFont(m_metaFont);
    painter->setPen(BurrowlyTheme::color(lines.meta.color));
    painter->drawText(QPointF(content.left(), metaTop + lines.metaBox.ascent),
                      QFontMetricsF(m_metaFont).elidedText(lines.meta.text, Qt::ElideRight, content.width()));
    // The view uses one painter for many rows; font, pen and render hint must not carry over to
    // the next.
    painter->restore();
}
