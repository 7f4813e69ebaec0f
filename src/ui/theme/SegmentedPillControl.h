#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class SegmentItemButton;

// A capsule track of equally wide segments of which exactly one, the one at
// selectedIndex, is shown selected (none when the index is out of range). Choosing a
// segment, by click or by assignment, calls onSelect only when the index changes.
class SegmentedPillControl : public QWidget {
    Q_OBJECT
public:
    static constexpr int controlHeight = 30;
    static constexpr int trackInset = 3;
    static constexpr int segmentSpacing = 2;

    explicit SegmentedPillControl(const QStringList &titles, QWidget *parent = nullptr);

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

    // The handler may delete the control.
    void setOnSelect(std::function<void(int)> handler) { m_onSelect = std::move(handler); }

    // Out-of-range indexes are ignored.
    void setTitle(const QString &title, int index);

    QList<SegmentItemButton *> buttons() const { return m_buttons; }
    QHBoxLayout *stack() const { return m_stack; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void selectedIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void segmentTapped(int tag);

    int m_selectedIndex = 0;
    std::function<void(int)> m_onSelect;
    QList<SegmentItemButton *> m_buttons;
    QHBoxLayout *m_stack;
};
