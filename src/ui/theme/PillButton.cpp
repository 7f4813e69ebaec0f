#include "ui/theme/PillButton.h"

#include "ui/theme/SymbolImageView.h"
#include "ui/theme/TruncatingLabel.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using Token = BurrowlyTheme::Token;

namespace {

// Bounds test with the far edges excluded, so a release on the pixel just past the
// right or bottom edge counts as outside.
bool inBounds(const QWidget *widget, const QPointF &p) {
    return p.x() >= 0 && p.y() >= 0 && p.x() < widget->width() && p.y() < widget->height();
}

QPainterPath capsule(const QRectF &shape) {
    QPainterPath path;
    const qreal radius = shape.height() / 2;
    path.addRoundedRect(shape, radius, radius);
    return path;
}

} // namespace

PillButton::PillButton(const QString &title, const std::optional<QString> &symbol, Variant variant,
                       qreal height, qreal horizontalPadding, QWidget *parent)
    : QAbstractButton(parent)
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
    // Tab reaches the button but a click does not focus it, so clicking Send leaves the
    // focus, and the caret, in the reply editor.
    setFocusPolicy(Qt::TabFocus);
    // Presses on the button, enabled or not, stay with it: a disabled button inside a
    // clickable row must not click the row.
    setAttribute(Qt::WA_NoMousePropagation);

    setUpIcon();
    applyContentColor();
    updateAccessibleName();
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
    updateAccessibleName();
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

void PillButton::updateAccessibleName() {
    const QString derived = m_titleText.isEmpty() ? toolTip() : m_titleText;
    const QString current = accessibleName();
    if (!current.isEmpty() && current != m_derivedAccessibleName)
        return;
    m_derivedAccessibleName = derived;
    if (current != derived)
        setAccessibleName(derived);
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
    return isDown() && isEnabled() ? blendedWithBlack(fill, pressedDarkening) : fill;
}

QSize PillButton::sizeHint() const {
    // The stack gives the width; the height is the button's own, whatever its content.
    return QSize(QWidget::sizeHint().width(), qRound(m_controlHeight));
}

QSize PillButton::minimumSizeHint() const {
    return QSize(QWidget::minimumSizeHint().width(), qRound(m_controlHeight));
}

void PillButton::paintEvent(QPaintEvent *) {
    // The ring takes the outer band of the button and the capsule shrinks inside it:
    // a widget cannot draw beyond its own bounds.
    const bool ring = showsFocusRing();
    const qreal ringInset = ring ? focusRingWidth + focusRingGap : 0.0;
    const qreal inset = 0.5 + ringInset;
    const QRectF shape = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    if (shape.width() <= 0 || shape.height() <= 0)
        return;
    const QPainterPath fill = capsule(shape);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(fill, resolvedFill());
    if (m_variant == Variant::outline)
        painter.strokePath(fill, QPen(BurrowlyTheme::strongBorder(), 1.0));
    if (ring) {
        const qreal half = focusRingWidth / 2;
        painter.strokePath(capsule(QRectF(rect()).adjusted(half, half, -half, -half)),
                           QPen(BurrowlyTheme::primary(), focusRingWidth));
    }
}

void PillButton::pointerEntered() {
    m_isHovered = true;
    update();
}

void PillButton::pointerExited() {
    m_isHovered = false;
    m_heldByPointer = false;
    if (isDown()) {
        setDown(false);
        Q_EMIT released();
    }
    update();
}

void PillButton::setFocusFromKeyboard(bool fromKeyboard) {
    if (m_focusFromKeyboard == fromKeyboard)
        return;
    m_focusFromKeyboard = fromKeyboard;
    update();
}

bool PillButton::event(QEvent *event) {
    if (event->type() == QEvent::ToolTipChange)
        updateAccessibleName();
    return QAbstractButton::event(event);
}

void PillButton::enterEvent(QEnterEvent *event) {
    pointerEntered();
    QAbstractButton::enterEvent(event);
}

void PillButton::leaveEvent(QEvent *event) {
    pointerExited();
    QAbstractButton::leaveEvent(event);
}

void PillButton::mousePressEvent(QMouseEvent *event) {
    // Whoever reaches for the pointer is no longer steering by keyboard.
    if (event->button() == Qt::LeftButton)
        setFocusFromKeyboard(false);
    QAbstractButton::mousePressEvent(event);
    m_heldByPointer = isDown();
}

void PillButton::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        m_heldByPointer = false;
    // A receiver of clicked() may delete the button: nothing may follow this call.
    QAbstractButton::mouseReleaseEvent(event);
}

void PillButton::mouseMoveEvent(QMouseEvent *event) {
    // While a button is held the pointer is grabbed and Qt holds back Leave and Enter
    // until the release, so crossing the edge is followed here: leaving cancels the
    // press, and coming back only restores the hover. QAbstractButton would press the
    // button again on the way back in, so its handler is not called.
    if (!(event->buttons() & Qt::LeftButton))
        return;
    const bool inside = inBounds(this, event->position());
    if (!inside && m_isHovered)
        pointerExited();
    else if (inside && !m_isHovered)
        pointerEntered();
    event->accept();
}

void PillButton::keyPressEvent(QKeyEvent *event) {
    // QAbstractButton presses on Space; Enter and Return fire at once, like a default
    // button in a dialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        if (!event->isAutoRepeat())
            click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

// Focus that leaves for another window or a popup comes back to the same button, so
// those two reasons keep what the button knew about how it got the focus.
void PillButton::focusInEvent(QFocusEvent *event) {
    switch (event->reason()) {
    case Qt::ActiveWindowFocusReason:
    case Qt::PopupFocusReason:
        break;
    case Qt::MouseFocusReason:
        setFocusFromKeyboard(false);
        break;
    default:
        setFocusFromKeyboard(true);
        break;
    }
    QAbstractButton::focusInEvent(event);
}

void PillButton::focusOutEvent(QFocusEvent *event) {
    if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
        setFocusFromKeyboard(false);
    // QAbstractButton lets go of any press with the focus; a press of the pointer is
    // not the keyboard's to end, and disabling the button moves the focus away.
    const bool keepPress = m_heldByPointer && isDown();
    QAbstractButton::focusOutEvent(event);
    if (keepPress)
        setDown(true);
}

void PillButton::changeEvent(QEvent *event) {
    if (event->type() == QEvent::EnabledChange) {
        m_disabledEffect->setEnabled(!isEnabled());
        update();
        // QAbstractButton would drop a held press here. A press outlives a disabled
        // spell instead: the disabled button neither darkens nor fires meanwhile, and a
        // release after it is enabled again still completes the click. A press of Space
        // ends anyway, with the focus that disabling takes away.
        QWidget::changeEvent(event);
        return;
    }
    QAbstractButton::changeEvent(event);
}
