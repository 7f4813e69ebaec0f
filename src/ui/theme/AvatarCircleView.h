#pragma once

#include <QWidget>

class TruncatingLabel;

// A 24 × 24 circle with the first letter of a sender's name; blue-tinted for messages
// the agent wrote, neutral otherwise.
class AvatarCircleView : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 24;
    static constexpr qreal fontSize = 10.5;

    explicit AvatarCircleView(const QString &name, bool isAgent, QWidget *parent = nullptr);

    void configure(const QString &name, bool isAgent);

    bool isAgentStyle() const { return m_isAgentStyle; }
    TruncatingLabel *label() const { return m_label; }
    QString initial() const;

    // The first user-perceived character of the trimmed name, upper-cased; "?" for a
    // name that is empty or only white space.
    static QString initialFor(const QString &name);

    QSize sizeHint() const override { return QSize(side, side); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TruncatingLabel *m_label;
    bool m_isAgentStyle = false;
};
