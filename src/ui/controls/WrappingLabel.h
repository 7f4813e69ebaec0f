#pragma once

#include "ui/theme/ThemeColor.h"

#include <QLabel>
#include <QStringList>

// A plain-text label that wraps onto as many lines as its width needs. It asks for the
// width of its longest line, so a short message makes a short bubble and a long one
// fills what layout offers. With a line limit it stops there and ends the last line in
// "…"; such a label is for reading only, since selection needs the whole text laid out.
class WrappingLabel : public QLabel {
    Q_OBJECT
public:
    WrappingLabel(const QString &text, const QFont &font, const ThemeColor &color, QWidget *parent = nullptr);

    ThemeColor textColor() const { return m_color; }
    void setTextColor(const ThemeColor &color);

    // Selectable with the mouse, like a message bubble. The machinery for selection (a
    // text document, a focus policy) is set up when the pointer first comes over the
    // label, so that a detail of fifty messages opens without paying for it fifty times.
    void setSelectable(bool selectable);
    bool isSelectable() const { return m_selectable; }

    // 0 means no limit.
    void setMaximumLineCount(int lines);
    int maximumLineCount() const { return m_maxLines; }

    // The widest the label asks to be; layout may still give it less.
    void setPreferredMaximumWidth(int width);

    // The lines drawn at a width when the line count is limited.
    QStringList limitedLines(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

private:
    int naturalTextWidth() const;
    int limitedHeight(int lineCount) const;
    void prepareSelection();

    ThemeColor m_color;
    int m_maxLines = 0;
    bool m_selectable = false;
    bool m_selectionReady = false;
    int m_preferredMaxWidth = QWIDGETSIZE_MAX;
};
