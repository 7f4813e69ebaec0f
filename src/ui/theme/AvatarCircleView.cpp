/*
 * Paints a filled circle and leaves the letter to a child label laid over it. configure() sets
 * both the letter and the colours, and the constructor goes through it too, so a view can be
 * reused for another sender. The letter is stored only in the label, where initial() reads it
 * back.
 */
#include "ui/theme/AvatarCircleView.h"

#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/TruncatingLabel.h"

#include <QPainter>
#include <QTextBoundaryFinder>

using namespace Qt::StringLiterals;

AvatarCircleView::AvatarCircleView(const QString &name, bool isAgent, QWidget *parent)
    : QWidget(parent)
    , m_label(new TruncatingLabel(QString(), this)) {
    setFixedSize(side, side);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setFont(BurrowlyTheme::font(fontSize, QFont::DemiBold));
    // The fixed size is already set, so rect() is the full 24 by 24 square and no layout is
    // needed.
    m_label->setGeometry(rect());
    configure(name, isAgent);
}

QString AvatarCircleView::initialFor(const QString &name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return u"?"_s;
    // A whole grapheme cluster, so an emoji with its modifiers or a letter with its
    // combining accents stays intact instead of being cut into a broken code unit.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, trimmed);
    const qsizetype end = finder.toNextBoundary();
    // If no boundary is found the whole trimmed name is used.
    const QString first = trimmed.left(end > 0 ? end : trimmed.size());
    // Upper-casing can lengthen the text: "ß" becomes "SS".
    return first.toUpper();
}

void AvatarCircleView::configure(const QString &name, bool isAgent) {
    m_isAgentStyle = isAgent;
    m_label->setText(initialFor(name));
    m_label->setTextColor(isAgent ? BurrowlyTheme::Token::primaryTintedText
                                  : BurrowlyTheme::Token::secondaryForeground);
    // The circle's colour is chosen in paintEvent(), so a changed style needs a repaint.
    update();
}

QString AvatarCircleView::initial() const {
    return m_label->text();
}

void AvatarCircleView::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_isAgentStyle ? BurrowlyTheme::primaryTintedBg() : BurrowlyTheme::muted());
    painter.drawEllipse(QRectF(rect()));
}
