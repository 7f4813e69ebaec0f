#pragma once

#include "ui/theme/ThemeColor.h"

#include <QLabel>

// A one-line plain-text label in a theme colour that ends in "…" when it is given less
// width than its text needs. Its size hint stays that of the whole text, so layouts
// still ask for the full width; the colour is resolved at every paint, so the label
// follows an appearance change on the next redraw.
class TruncatingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TruncatingLabel(const QString &text = {}, QWidget *parent = nullptr);

    ThemeColor textColor() const { return m_textColor; }
    void setTextColor(const ThemeColor &color);

    // The last length characters are never elided while they fit on their own: the "…"
    // then goes into the text before them.
    void setKeptSuffixLength(qsizetype length);

    // The text as it is drawn at the current width.
    QString displayedText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ThemeColor m_textColor;
    qsizetype m_keptSuffixLength = 0;
};
