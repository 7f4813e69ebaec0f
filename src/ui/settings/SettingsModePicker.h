#pragma once

#include <QComboBox>

// The mode choice of the settings window: a combo box drawn in the same rounded box as
// the text fields, with the selected title and a chevron, as wide as its longest title.
// The list it opens is the stock one.
class SettingsModePicker : public QComboBox {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 10;
    static constexpr int chevronSize = 12;
    static constexpr int chevronGap = 8;

    explicit SettingsModePicker(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
