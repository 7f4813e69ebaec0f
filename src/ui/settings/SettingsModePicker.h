#pragma once

#include <QComboBox>
#include <QElapsedTimer>

// The mode choice of the settings window: a combo box drawn in the same rounded box as
// the text fields, with the selected title and a chevron, as wide as its longest title.
// The list it opens is the stock one; while it is open it owns the keyboard.
class SettingsModePicker : public QComboBox {
    Q_OBJECT
public:
    static constexpr int horizontalPadding = 10;
    static constexpr int chevronSize = 12;
    static constexpr int chevronGap = 8;
    static constexpr int listKeyGraceMs = 400;

    explicit SettingsModePicker(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // While the list is open, and for a moment after it closed: long enough for the key
    // that closed it to have been delivered everywhere, also when a screen reader had it
    // delivered a second time.
    bool listJustClosed() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QElapsedTimer m_sinceListClosed;
};
