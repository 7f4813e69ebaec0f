/*
 * Draws the rounded box first and lets QLineEdit paint text and cursor over it, which works
 * because the Base colour is bound to transparent. The box painter is static and needs no field,
 * so other controls can call it with their own bounds and state.
 */
#include "ui/settings/SettingsTextField.h"

#include "ui/controls/ThemedPalette.h"
#include "ui/theme/BurrowlyTheme.h"

#include <QPainter>

using Token = BurrowlyTheme::Token;

SettingsTextField::SettingsTextField(QWidget *parent)
    : QLineEdit(parent) {
    setFrame(false);
    setTextMargins(horizontalPadding, 0, horizontalPadding, 0);
    // The box is painted underneath; the style's own panel must not cover it.
    ThemedPalette::bind(this, {{QPalette::Base, Qt::transparent}});
}

QSize SettingsTextField::sizeHint() const {
    return {QLineEdit::sizeHint().width(), fieldHeight};
}

QSize SettingsTextField::minimumSizeHint() const {
    return {QLineEdit::minimumSizeHint().width(), fieldHeight};
}

void SettingsTextField::paintFieldBox(QPainter &painter, const QRect &bounds, bool focused, bool enabled) {
    // A pen is centred on its outline, so the box shrinks by half the stroke, 0.75 when focused,
    // to keep the edge inside the bounds.
    const qreal strokeWidth = focused ? 1.5 : 1.0;
    const qreal inset = strokeWidth / 2;
    const QRectF box = QRectF(bounds).adjusted(inset, inset, -inset, -inset);
    if (box.isEmpty())
        return;
    // The caller may go on drawing with this painter, so its pen, brush and hints are put back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(BurrowlyTheme::color(enabled ? Token::card : Token::muted));
    painter.setPen(QPen(BurrowlyTheme::color(focused ? Token::primary : Token::strongBorder), strokeWidth));
    painter.drawRoundedRect(box, cornerRadius, cornerRadius);
    painter.restore();
}

void SettingsTextField::paintEvent(QPaintEvent *event) {
    {
        // The inner scope ends this painter before QLineEdit opens its own on the same widget.
        QPainter painter(this);
        paintFieldBox(painter, rect(), hasFocus(), isEnabled());
    }
    QLineEdit::paintEvent(event);
}
