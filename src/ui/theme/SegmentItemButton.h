#pragma once

#include "ui/theme/ThemeColor.h"

#include <QAbstractButton>

// One segment of a SegmentedPillControl. It paints itself completely: a card-coloured
// capsule when it is the selected segment, and its title, emphasised when selected.
class SegmentItemButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal fontSize = 12.0;
    static constexpr qreal selectedStrokeWidth = 0.75;

    explicit SegmentItemButton(const QString &rawTitle, int tag, QWidget *parent = nullptr);

    bool isSelectedSegment() const { return m_isSelectedSegment; }
    void setSelectedSegment(bool selected);

    QString rawTitle() const { return m_rawTitle; }
    void setRawTitle(const QString &title);

    int tag() const { return m_tag; }

    QFont titleFont() const;
    ThemeColor titleColor() const;
    // Redraws with the current selection and title.
    void updateAppearance();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isSelectedSegment = false;
    QString m_rawTitle;
    const int m_tag;
};
