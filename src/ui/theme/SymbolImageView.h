#pragma once

#include "ui/theme/ThemeColor.h"

#include <QString>
#include <QWidget>

// Shows one symbol of SymbolIcons at a point size, tinted like text. The tint is a
// theme colour resolved at paint time. An unknown or empty name shows nothing.
class SymbolImageView : public QWidget {
    Q_OBJECT
public:
    explicit SymbolImageView(QWidget *parent = nullptr);

    QString symbolName() const { return m_symbolName; }
    qreal pointSize() const { return m_pointSize; }
    // Sets the symbol and its size together; false when the name is not a known symbol,
    // in which case the view is emptied.
    bool setSymbol(const QString &name, qreal pointSize);
    void clear();
    bool hasSymbol() const;

    ThemeColor tint() const { return m_tint; }
    void setTint(const ThemeColor &tint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // The square a symbol of this point size occupies: its glyph box plus one pixel,
    // like a system symbol image next to text of that size.
    static int sideForPointSize(qreal pointSize);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_symbolName;
    qreal m_pointSize = 12.0;
    ThemeColor m_tint;
};
