#include "ui/inbox/InboxCardDelegate.h"

#include "model/DateFormatters.h"
#include "ui/inbox/InboxCardListView.h"
#include "ui/inbox/InboxListModel.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/inbox/TextLines.h"
#include "ui/theme/BadgePillView.h"
#include "ui/theme/BurrowlyTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

int lineHeight(const QFont &font) {
    return qCeil(QFontMetricsF(font).height());
}

const InboxListRow &rowOf(const QModelIndex &index) {
    return static_cast<const InboxListModel *>(index.model())->row(index.row());
}

} // namespace

InboxCardDelegate::InboxCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_titleFont(BurrowlyTheme::font(13, QFont::Medium))
    , m_titleAccentFont(BurrowlyTheme::font(13, QFont::DemiBold))
    , m_badgeFont(BurrowlyTheme::font(BadgePillView::fontSize, QFont::Medium))
    , m_timeFont(BurrowlyTheme::tabularFont(11))
    , m_previewFont(BurrowlyTheme::font(12))
    , m_metaFont(BurrowlyTheme::tabularFont(10.5)) {}

QRect InboxCardDelegate::cardRect(const QRect &rowRect, int row, int rowCount) {
    const int top = row == 0 ? topMargin : 0;
    const int bottom = row == rowCount - 1 ? bottomMargin : spacing;
    return rowRect.adjusted(sideMargin, top, -sideMargin, -bottom);
}

int InboxCardDelegate::topRowHeight() const {
    const int badge = qCeil(QFontMetricsF(m_badgeFont).height() + 2 * BadgePillView::verticalInset);
    return qMax(qMax(lineHeight(m_titleAccentFont), lineHeight(m_titleFont)),
                qMax(badge, lineHeight(m_timeFont)));
}

int InboxCardDelegate::cardHeight(const InboxListRow &row, int cardWidth) const {
    const QFontMetricsF preview(m_previewFont);
    const int lines = row.previewLineCount(m_previewFont, cardWidth - 2 * contentInsetX);
    const int previewHeight = qCeil(preview.lineSpacing() * (lines - 1) + preview.height());
    return 2 * contentInsetY + topRowHeight() + columnSpacing + previewHeight + columnSpacing +
           lineHeight(m_metaFont);
}

QSize InboxCardDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *view = qobject_cast<const QAbstractItemView *>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    const int rowCount = index.model()->rowCount();
    const int top = index.row() == 0 ? topMargin : 0;
    const int bottom = index.row() == rowCount - 1 ? bottomMargin : spacing;
    return QSize(width, top + cardHeight(rowOf(index), width - 2 * sideMargin) + bottom);
}

void InboxCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const {
    using namespace InboxPanelRules;
    const InboxListRow &row = rowOf(index);
    const auto *view = qobject_cast<const InboxCardListView *>(option.widget);
    const bool hovered = view && view->hoveredId() == row.item.id;
    const bool focused = view && view->hasFocus() && view->currentIndex() == index;
    const QRect card = cardRect(option.rect, index.row(), index.model()->rowCount());

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter->fillPath(shape, hovered ? BurrowlyTheme::hover() : BurrowlyTheme::card());
    painter->strokePath(shape, QPen(hovered ? BurrowlyTheme::strongBorder() : BurrowlyTheme::border(), 1.0));
    if (focused) {
        // The keyboard's place in the list, drawn outside the card so the card itself
        // looks as it always does.
        QPainterPath ring;
        ring.addRoundedRect(QRectF(card).adjusted(-2, -2, 2, 2), cornerRadius + 2, cornerRadius + 2);
        painter->strokePath(ring, QPen(BurrowlyTheme::primary(), 2.0));
    }

    const QRect content = card.adjusted(contentInsetX, contentInsetY, -contentInsetX, -contentInsetY);
    const int topHeight = topRowHeight();

    // Top row, right to left: time, badge, then the title in what is left.
    const QString time = DateFormatters::formatCompact(row.item.createdAt);
    const QFontMetricsF timeMetrics(m_timeFont);
    const int timeWidth = qCeil(timeMetrics.horizontalAdvance(time));
    const QRect timeRect(content.right() + 1 - timeWidth, content.top(), timeWidth, topHeight);
    painter->setFont(m_timeFont);
    painter->setPen(BurrowlyTheme::mutedForeground());
    painter->drawText(timeRect, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, time);

    const QString badge = label(row.displayStatus);
    const QFontMetricsF badgeMetrics(m_badgeFont);
    const qreal badgeWidth =
        qCeil(badgeMetrics.horizontalAdvance(badge) + 2 * BadgePillView::horizontalInset);
    const qreal badgeHeight = qCeil(badgeMetrics.height() + 2 * BadgePillView::verticalInset);
    const QRectF badgeRect(timeRect.left() - rowSpacing - badgeWidth,
                           content.top() + (topHeight - badgeHeight) / 2.0, badgeWidth, badgeHeight);
    const BurrowlyTheme::StatusColors colors = BurrowlyTheme::statusColors(row.displayStatus);
    QPainterPath capsule;
    capsule.addRoundedRect(badgeRect, badgeHeight / 2, badgeHeight / 2);
    painter->fillPath(capsule, colors.bg);
    painter->setFont(m_badgeFont);
    painter->setPen(colors.fg);
    painter->drawText(badgeRect, Qt::AlignCenter | Qt::TextSingleLine, badge);

    // The spacer between title and badge is a stack item of its own: two gaps.
    const QFont &titleFont = this->titleFont(isUnreadAccent(row.displayStatus));
    const int titleRight = qFloor(badgeRect.left()) - 2 * rowSpacing;
    const QRect titleRect(content.left(), content.top(), qMax(0, titleRight - content.left()), topHeight);
    painter->setFont(titleFont);
    painter->setPen(BurrowlyTheme::foreground());
    painter->drawText(
        titleRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
        QFontMetricsF(titleFont).elidedText(row.item.conversationTitle, Qt::ElideRight, titleRect.width()));

    // Preview, at most two lines.
    const QFontMetricsF previewMetrics(m_previewFont);
    int y = content.top() + topHeight + columnSpacing;
    painter->setFont(m_previewFont);
    painter->setPen(BurrowlyTheme::secondaryForeground());
    const int lines = row.previewLineCount(m_previewFont, content.width());
    const QStringList previewLines = lines == 1
                                         ? QStringList{row.preview()}
                                         : TextLines::wrap(row.preview(), m_previewFont, content.width(), 2);
    for (const QString &line : previewLines) {
        painter->drawText(QRectF(content.left(), y, content.width(), previewMetrics.height()),
                          Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, line);
        y += qRound(previewMetrics.lineSpacing());
    }
    y = content.top() + topHeight + columnSpacing +
        qCeil(previewMetrics.lineSpacing() * (lines - 1) + previewMetrics.height()) + columnSpacing;

    const MetaLine meta = cardMetaLine(row.item, row.displayStatus);
    painter->setFont(m_metaFont);
    painter->setPen(BurrowlyTheme::color(meta.color));
    painter->drawText(QRect(content.left(), y, content.width(), lineHeight(m_metaFont)),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      QFontMetricsF(m_metaFont).elidedText(meta.text, Qt::ElideRight, content.width()));
    painter->restore();
}
