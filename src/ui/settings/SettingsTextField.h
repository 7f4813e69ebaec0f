#pragma once

#include <QLineEdit>

class QPainter;

// A one-line text field drawn as a rounded box in theme colours, so that it keeps a
// visible edge on a dark window, where the stock frame, shaded from the window colour,
// disappears. The edge turns to the accent colour while the field has the focus.
class SettingsTextField : public QLineEdit {
    Q_OBJECT
public:
    static constexpr int fieldHeight = 28;
    static constexpr int horizontalPadding = 8;
    static constexpr qreal cornerRadius = 7.0;

    explicit SettingsTextField(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The box every settings control sits in; shared with the mode picker.
    static void paintFieldBox(QPainter &painter, const QRect &bounds, bool focused, bool enabled);

protected:
    void paintEvent(QPaintEvent *event) override;
};
