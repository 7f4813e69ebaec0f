#pragma once

#include "ui/theme/BurrowlyTheme.h"

#include <QColor>

#include <variant>

// A colour a control keeps and resolves each time it paints: either a theme token (so
// it follows the appearance without the control doing anything) optionally scaled in
// alpha, or a fixed colour. Converts implicitly from both, so a caller hands a control
// BurrowlyTheme::Token::border or Qt::transparent alike.
class ThemeColor {
public:
    ThemeColor(BurrowlyTheme::Token token, qreal alpha = 1.0)
        : m_value(token)
        , m_alpha(alpha) {}
    ThemeColor(const QColor &fixed)
        : m_value(fixed) {}
    ThemeColor(Qt::GlobalColor fixed)
        : m_value(QColor(fixed)) {}

    QColor resolve() const;
    QColor resolve(Appearance appearance) const;

    bool isToken() const { return std::holds_alternative<BurrowlyTheme::Token>(m_value); }
    // The same colour with its alpha multiplied by factor.
    ThemeColor withAlpha(qreal factor) const;

    bool operator==(const ThemeColor &) const = default;

private:
    std::variant<BurrowlyTheme::Token, QColor> m_value;
    qreal m_alpha = 1.0;
};
