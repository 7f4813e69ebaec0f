/*
 * Paints a rounded card with a title label above a two-line body, and turns a left press and its
 * release into one clicked() signal. setTexts() hands the title to its label and the body to
 * BodyLabel, which wraps the text afresh from its current font and width whenever it paints or is
 * asked for its lines. bodyLines() therefore takes the same path as the drawing and agrees with
 * it.
 */
#include "ui/pet/ClickableBubbleCard.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/TruncatingLabel.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace {

constexpr int maxBodyLines = 2;

// Lines of `text` at `width`, wrapping between words where there are spaces and
// anywhere in Chinese; the last allowed line takes the rest of the text, cut with "…".
QStringList wrapLines(const QString &text, const QFont &font, qreal width) {
    QStringList lines;
    if (text.isEmpty() || width <= 0)
        return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (lines.size() < maxBodyLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Index 1 is the last line allowed. If it ends at character 40 of a 60-character text,
        // everything from that line's start is elided to the width, so the "…" stands for the 20
        // characters that found no room.
        const bool last = lines.size() == maxBodyLines - 1;
        const int end = line.textStart() + line.textLength();
        if (last && end < text.size()) {
            // Line breaks and runs of spaces become single spaces, so the remainder can be drawn
            // as one line.
            const QString rest = text.mid(line.textStart()).simplified();
            lines << QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

} // namespace

class ClickableBubbleCard::BodyLabel : public QWidget {
public:
    explicit BodyLabel(QWidget *parent)
        : QWidget(parent) {
        setFont(BurrowlyTheme::font(11.5));
        const QFontMetricsF metrics(font());
        // Room for both lines whatever the text, rounded up so that a fractional line height does
        // not cut off the second.
        setFixedHeight(int(std::ceil(metrics.lineSpacing() * maxBodyLines)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setText(const QString &text) {
        m_text = text;
        update();
    }

    QStringList lines() const { return wrapLines(m_text, font(), width()); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(BurrowlyTheme::foreground());
        const QFontMetricsF metrics(font());
        qreal baseline = metrics.ascent();
        for (const QString &line : lines()) {
            painter.drawText(QPointF(0, baseline), line);
            baseline += metrics.lineSpacing();
        }
    }

private:
    QString m_text;
};

ClickableBubbleCard::ClickableBubbleCard(QWidget *parent)
    : QWidget(parent)
    , m_title(new TruncatingLabel({}, this))
    , m_bodyLabel(new BodyLabel(this)) {
    setFixedSize(cardWidth, cardHeight);
    setAttribute(Qt::WA_TranslucentBackground);
    m_title->setFont(BurrowlyTheme::font(11.5, QFont::DemiBold));
    m_title->setTextColor(BurrowlyTheme::Token::primaryTintedText);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(12, 9, 12, 8);
    stack->setSpacing(2);
    stack->addWidget(m_title);
    stack->addWidget(m_bodyLabel);
    stack->addStretch(1);
}

void ClickableBubbleCard::setTexts(const QString &title, const QString &body) {
    m_title->setText(title);
    // Kept whole for body(), since the label's lines may be cut.
    m_body = body;
    m_bodyLabel->setText(body);
}

QString ClickableBubbleCard::title() const {
    return m_title->text();
}

QStringList ClickableBubbleCard::bodyLines() const {
    return m_bodyLabel->lines();
}

void ClickableBubbleCard::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    // The half-pixel inset keeps the 1-wide outline inside the widget: its centre runs from 0.5 to
    // 235.5 across the 236-wide card, so it covers 0 to 1 and 235 to 236.
    card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 15, 15);
    painter.fillPath(card, BurrowlyTheme::card());
    painter.strokePath(card, QPen(BurrowlyTheme::strongBorder(), 1));
}

void ClickableBubbleCard::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void ClickableBubbleCard::mouseReleaseEvent(QMouseEvent *event) {
    // Only the release of a press on the card: a press handed on from the inbox popover
    // comes with its own release, and the real one may follow it here.
    const bool pressed = std::exchange(m_pressed, false);
    // The base handler still runs on this card after the signal, so a slot must not delete the
    // card directly; deleteLater() is the way to drop it from a click.
    if (event->button() == Qt::LeftButton && pressed)
        Q_EMIT clicked();
    QWidget::mouseReleaseEvent(event);
}
