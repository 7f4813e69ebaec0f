/*
 * Turns a stored token or fixed colour into a concrete QColor, for the current appearance unless
 * one is given.
 */
#include "ui/theme/ThemeColor.h"

QColor ThemeColor::resolve() const {
    return resolve(BurrowlyTheme::appearance());
}

QColor ThemeColor::resolve(Appearance appearance) const {
    QColor c = std::holds_alternative<BurrowlyTheme::Token>(m_value)
                   ? BurrowlyTheme::color(std::get<BurrowlyTheme::Token>(m_value), appearance)
                   : std::get<QColor>(m_value);
    // Scales the colour's own alpha: 0.5 with a factor of 0.5 gives 0.25.
    if (m_alpha != 1.0)
        c.setAlphaF(float(c.alphaF() * m_alpha));
    return c;
}

ThemeColor ThemeColor::withAlpha(qreal factor) const {
    ThemeColor scaled = *this;
    scaled.m_alpha *= factor;
    return scaled;
}
