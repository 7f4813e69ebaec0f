#pragma once

#include <QWidget>

class QCheckBox;
class TruncatingLabel;

// The footer line: the hint with the counts, or the current toast in its place, and the
// Dock-icon check box.
class InboxPanelFooter : public QWidget {
    Q_OBJECT
public:
    static constexpr int barHeight = 36;

    explicit InboxPanelFooter(QWidget *parent = nullptr);

    void showHint(const QString &text);
    void showToast(const QString &text, bool isError);
    // Reflects the preference without counting as a click.
    void setDockChecked(bool checked);

    TruncatingLabel *label() const { return m_label; }
    QCheckBox *dockToggleButton() const { return m_dock; }

Q_SIGNALS:
    // Only for the user's clicks.
    void dockToggled(bool checked);

private:
    TruncatingLabel *m_label;
    QCheckBox *m_dock;
};
