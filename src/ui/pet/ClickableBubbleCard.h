#pragma once

#include <QWidget>

class TruncatingLabel;

// The speech bubble's face: a rounded card with the announcement's title on one line
// and its body on at most two, each ending in "…" when it does not fit. A click anywhere
// on it is the bubble's one action.
class ClickableBubbleCard : public QWidget {
    Q_OBJECT
public:
    static constexpr int cardWidth = 236;
    static constexpr int cardHeight = 64;

    explicit ClickableBubbleCard(QWidget *parent = nullptr);

    void setTexts(const QString &title, const QString &body);
    QString title() const;
    QString body() const { return m_body; }
    // The body as drawn: at most two lines, the last one cut with "…" when needed.
    QStringList bodyLines() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    class BodyLabel;

    TruncatingLabel *m_title;
    BodyLabel *m_bodyLabel;
    QString m_body;
    bool m_pressed = false;
};
