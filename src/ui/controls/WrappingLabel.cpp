/*
 * Shows plain text in one of two ways. Without a line limit QLabel wraps and paints it; with one,
 * the text is wrapped, shortened and painted here, and height and painting use the same wrapping
 * so that they agree. The colour is therefore kept twice: as a member for the painting here and in
 * the bound palette for QLabel's. Mouse selection is prepared only when the pointer enters.
 */
#include "ui/controls/WrappingLabel.h"

#include "ui/controls/TextLines.h"
#include "ui/controls/ThemedPalette.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QtMath>

WrappingLabel::WrappingLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent)
    : QLabel(text, parent)
    , m_color(color) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setFont(font);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth() only when the policy carries this flag.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    ThemedPalette::bind(this, {{QPalette::WindowText, color},
                               {QPalette::Text, color},
                               {QPalette::Highlight, ThemeColor(BurrowlyTheme::Token::primary, 0.28)},
                               {QPalette::HighlightedText, color}});
}

void WrappingLabel::setTextColor(const ThemeColor &color) {
    if (m_color == color)
        return;
    m_color = color;
    // Relies on the binding made in the constructor. The highlight keeps its own token, so only
    // the text roles follow the colour.
    ThemedPalette *palette = ThemedPalette::of(this);
    palette->setColor(QPalette::WindowText, color);
    palette->setColor(QPalette::Text, color);
    palette->setColor(QPalette::HighlightedText, color);
    update();
}

void WrappingLabel::setSelectable(bool selectable) {
    m_selectable = selectable;
    // Turning selection on merely records the wish, and prepareSelection() sets the flags later.
    // Turning it off takes effect at once if they were set.
    if (!selectable && m_selectionReady) {
        m_selectionReady = false;
        setTextInteractionFlags(Qt::NoTextInteraction);
    }
}

void WrappingLabel::prepareSelection() {
    if (!m_selectable || m_selectionReady)
        return;
    m_selectionReady = true;
    // By mouse only: a label selectable by keyboard would also be a Tab stop, and Tab
    // walks the controls. The click that starts a selection gives the label the focus
    // that Ctrl+C needs.
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void WrappingLabel::enterEvent(QEnterEvent *event) {
    prepareSelection();
    QLabel::enterEvent(event);
}

void WrappingLabel::setMaximumLineCount(int lines) {
    // Zero stands for no limit, and negative counts are treated as zero.
    m_maxLines = qMax(0, lines);
    updateGeometry();
    update();
}

void WrappingLabel::setPreferredMaximumWidth(int width) {
    m_preferredMaxWidth = width;
    updateGeometry();
}

int WrappingLabel::naturalTextWidth() const {
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    // Each explicit break starts a line of its own, so the longest piece decides, not the whole
    // text.
    for (const QString &line : text().split(u'\n'))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    // One pixel of slack: a width rounded down would wrap the last glyph of the line.
    return qCeil(widest) + 1;
}

QSize WrappingLabel::sizeHint() const {
    const QMargins m = contentsMargins();
    // The limit includes the margins. Text 300 wide without margins asks for 301; under a limit of
    // 240 it asks for 240 and the height its wrapped lines need there.
    const int width = qMin(naturalTextWidth() + m.left() + m.right(), m_preferredMaxWidth);
    return QSize(width, heightForWidth(width));
}

QSize WrappingLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins m = contentsMargins();
    // Lets a layout squeeze the label to about four average characters, or to the text itself if
    // that is narrower.
    const int width = qMin(naturalTextWidth(), metrics.averageCharWidth() * 4) + m.left() + m.right();
    return QSize(width, metrics.height() + m.top() + m.bottom());
}

int WrappingLabel::limitedHeight(int lineCount) const {
    const QFontMetricsF metrics(font());
    const QMargins m = contentsMargins();
    const int lines = qMax(1, lineCount);
    // The last line needs its height but no spacing after it: three lines with spacing 20 and
    // height 18 take 2 * 20 + 18 = 58, plus the margins.
    return qCeil(metrics.lineSpacing() * (lines - 1) + metrics.height()) + m.top() + m.bottom();
}

int WrappingLabel::heightForWidth(int width) const {
    if (m_maxLines == 0)
        return QLabel::heightForWidth(width);
    const QMargins m = contentsMargins();
    // Wraps at the width without margins, the same one paintEvent() gets from contentsRect().
    return limitedHeight(int(limitedLines(width - m.left() - m.right()).size()));
}

QStringList WrappingLabel::limitedLines(int width) const {
    return TextLines::wrap(text(), font(), width, m_maxLines);
}

void WrappingLabel::paintEvent(QPaintEvent *event) {
    if (m_maxLines == 0) {
        QLabel::paintEvent(event);
        return;
    }
    const QRect area = contentsRect();
    const QFontMetricsF metrics(font());
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(m_color.resolve());
    const QStringList lines = limitedLines(area.width());
    qreal y = area.top();
    if (alignment() & Qt::AlignVCenter)
        y += (area.height() -
              (limitedHeight(int(lines.size())) - contentsMargins().top() - contentsMargins().bottom())) /
             2.0;
    for (const QString &line : lines) {
        const QRectF lineRect(area.left(), y, area.width(), metrics.height());
        // The text is already broken into lines, so each is drawn as a single one and not wrapped
        // again.
        painter.drawText(
            lineRect, int(alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop | Qt::TextSingleLine, line);
        y += metrics.lineSpacing();
    }
}
