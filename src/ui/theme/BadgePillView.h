#pragma once

#include "ui/theme/ThemeColor.h"

#include <QWidget>

class TruncatingLabel;

// A capsule around a short text, as wide as its text: item status badges and counters.
class BadgePillView : public QWidget {
    Q_OBJECT
public:
    // Space between the text and the capsule's edges.
    static constexpr qreal horizontalInset = 8.0;
    static constexpr qreal verticalInset = 2.5;
    static constexpr qreal fontSize = 10.5;

    explicit BadgePillView(const QString &text = {}, const ThemeColor &bg = BurrowlyTheme::Token::muted,
                           const ThemeColor &fg = BurrowlyTheme::Token::mutedForeground,
                           QWidget *parent = nullptr);

    void configure(const QString &text, const ThemeColor &bg, const ThemeColor &fg);

    TruncatingLabel *label() const { return m_label; }
    QString text() const;
    ThemeColor bgColor() const { return m_bgColor; }
    ThemeColor fgColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutLabel();

    TruncatingLabel *m_label;
    ThemeColor m_bgColor;
};
