#include "ui/theme/PillButton.h"

#include "ui/theme/SymbolImageView.h"
#include "ui/theme/TruncatingLabel.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>

using Token = BurrowlyTheme::Token;

namespace {

// Bounds test with the far edges excluded, so a release on the pixel just past the
// right or bottom edge counts as outside.
bool inBounds(const QWidget *widget, const QPointF &p) {
    return p.x() >= 0 && p.y() >= 0 && p.x() < widget->width() && p.y() < widget->height();
}

} // namespace

PillButton::PillButton(const QString &title, const std::optional<QString> &symbol, Variant variant,
                       qreal height, qreal horizontalPadding, QWidget *parent)
    : QWidget(parent)
    , m_variant(variant)
    , m_titleText(title)
    , m_symbolName(symbol)
    , m_stack(new QHBoxLayout(this))
    , m_iconView(new SymbolImageView(this))
    , m_titleLabel(new TruncatingLabel(title, this))
    , m_controlHeight(height)
    , m_horizontalPadding(horizontalPadding)
    , m_disabledEffect(new QGraphicsOpacityEffect(this)) {
    const int padding = qRound(horizontalPadding);
    m_stack->setContentsMargins(padding, 0, padding, 0);
    m_stack->setSpacing(stackSpacing);
    m_stack->addWidget(m_iconView, 0, Qt::AlignVCenter);
    m_stack->addWidget(m_titleLabel, 1, Qt::AlignVCenter);

    // The button takes every pointer event itself, wherever on it they land, so the
    // press, move and release of one click always reach the same widget.
    m_iconView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_titleLabel->setFont(BurrowlyTheme::font(contentPointSize(height), QFont::Medium));
    m_titleLabel->setVisible(!title.isEmpty());

    // The opacity effect stands in for a view-wide alpha: it dims the capsule, the
    // symbol and the title together. It is only switched on while disabled.
    m_disabledEffect->setOpacity(disabledOpacity);
    m_disabledEffect->setEnabled(false);
    setGraphicsEffect(m_disabledEffect);

    setFixedHeight(qRound(height));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFocusPolicy(Qt::NoFocus);
    // Presses on the button, enabled or not, stay with it: a disabled button inside a
    // clickable row must not click the row.
    setAttribute(Qt::WA_NoMousePropagation);

    setUpIcon();
    applyContentColor();
    update();
}

void PillButton::setVariant(Variant variant) {
    m_variant = variant;
    applyContentColor();
    update();
}

void PillButton::setTitleText(const QString &title) {
    m_titleText = title;
    m_titleLabel->setText(title);
    m_titleLabel->setVisible(!title.isEmpty());
    if (m_iconView->hasSymbol())
        m_iconView->setAccessibleName(title);
    updateGeometry();
}

void PillButton::setSymbolName(const std::optional<QString> &symbol) {
    m_symbolName = symbol;
    setUpIcon();
    updateGeometry();
}

void PillButton::setActiveHighlight(bool highlighted) {
    m_isActiveHighlight = highlighted;
    applyContentColor();
    update();
}

void PillButton::setUpIcon() {
    if (m_symbolName && m_iconView->setSymbol(*m_symbolName, contentPointSize(m_controlHeight))) {
        m_iconView->setAccessibleName(m_titleText);
        m_iconView->setVisible(true);
    } else {
        m_iconView->clear();
        m_iconView->setVisible(false);
    }
}

void PillButton::applyContentColor() {
    const ThemeColor color = contentColor();
    m_titleLabel->setTextColor(color);
    m_iconView->setTint(color);
}

qreal PillButton::contentPointSize(qreal height) {
    return height <= 26 ? 11.5 : 12.5;
}

ThemeColor PillButton::contentColor() const {
    if (m_isActiveHighlight)
        return Token::primaryTintedText;
    switch (m_variant) {
    case Variant::primary:
        return Token::primaryForeground;
    case Variant::secondary:
    case Variant::outline:
        return Token::foreground;
    case Variant::ghost:
        return Token::secondaryForeground;
    case Variant::destructive:
        return Token::destructive;
    case Variant::tinted:
        return Token::primaryTintedText;
    }
    return Token::foreground;
}

ThemeColor PillButton::fillColor() const {
    if (m_isActiveHighlight)
        return m_isHovered ? Token::selected : Token::primaryTintedBg;
    switch (m_variant) {
    case Variant::primary:
        return m_isHovered ? Token::primaryHover : Token::primary;
    case Variant::secondary:
        return m_isHovered ? Token::hover : Token::muted;
    case Variant::outline:
        return m_isHovered ? Token::muted : Token::card;
    case Variant::ghost:
        return m_isHovered ? ThemeColor(Token::muted) : ThemeColor(Qt::transparent);
    case Variant::destructive:
        return m_isHovered ? Token::destructiveHoverBg : Token::destructiveBg;
    case Variant::tinted:
        return m_isHovered ? Token::selected : Token::primaryTintedBg;
    }
    return Qt::transparent;
}

QColor PillButton::blendedWithBlack(const QColor &color, qreal fraction) {
    const QColor c = color.toRgb();
    const auto mix = [fraction](float component, float target) {
        return float(component * (1.0 - fraction) + target * fraction);
    };
    return QColor::fromRgbF(mix(c.redF(), 0.0f), mix(c.greenF(), 0.0f), mix(c.blueF(), 0.0f),
                            mix(c.alphaF(), 1.0f));
}

QColor PillButton::resolvedFill() const {
    const QColor fill = fillColor().resolve();
    return m_isPressed && isEnabled() ? blendedWithBlack(fill, pressedDarkening) : fill;
}

QSize PillButton::sizeHint() const {
    // The stack gives the width; the height is the button's own, whatever its content.
    return QSize(QWidget::sizeHint().width(), qRound(m_controlHeight));
}

QSize PillButton::minimumSizeHint() const {
    return QSize(QWidget::minimumSizeHint().width(), qRound(m_controlHeight));
}

void PillButton::paintEvent(QPaintEvent *) {
    const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    const qreal radius = shape.height() / 2;
    QPainterPath capsule;
    capsule.addRoundedRect(shape, radius, radius);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(capsule, resolvedFill());
    if (m_variant == Variant::outline)
        painter.strokePath(capsule, QPen(BurrowlyTheme::strongBorder(), 1.0));
}

void PillButton::pointerEntered() {
    m_isHovered = true;
    update();
}

void PillButton::pointerExited() {
    m_isHovered = false;
    m_isPressed = false;
    update();
}

void PillButton::enterEvent(QEnterEvent *event) {
    pointerEntered();
    QWidget::enterEvent(event);
}

void PillButton::leaveEvent(QEvent *event) {
    pointerExited();
    QWidget::leaveEvent(event);
}

void PillButton::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    if (isEnabled()) {
        m_isPressed = true;
        update();
    }
    event->accept();
}

void PillButton::mouseMoveEvent(QMouseEvent *event) {
    // While a button is held the pointer is grabbed and Qt holds back Leave and Enter
    // until the release, so crossing the edge is followed here: leaving cancels the
    // press, and coming back only restores the hover.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const bool inside = inBounds(this, event->position());
    if (!inside && m_isHovered)
        pointerExited();
    else if (inside && !m_isHovered)
        pointerEntered();
    event->accept();
}

void PillButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    event->accept();
    if (!isEnabled())
        return;
    const bool wasPressed = m_isPressed;
    m_isPressed = false;
    update();
    if (!wasPressed || !inBounds(this, event->position()))
        return;
    // The handler may replace itself or delete this button: call a copy, and emit only
    // while the button still exists.
    const QPointer<PillButton> self(this);
    if (const std::function<void()> handler = m_onClick)
        handler();
    if (self)
        Q_EMIT clicked();
}

void PillButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange) {
        m_disabledEffect->setEnabled(!isEnabled());
        update();
    }
    QWidget::changeEvent(event);
}
