#pragma once

#include <QPoint>
#include <QWidget>

#include <optional>

class WindowSystem;

// The frameless, rounded window that hosts the inbox panel: stays on top, is dragged by its
// background, and asks to be hidden on Escape and on Ctrl+W with any other modifiers.
class FloatingInboxWindow : public QWidget {
    Q_OBJECT

public:
    static constexpr int windowWidth = 416;
    static constexpr int windowHeight = 596;
    static constexpr qreal cornerRadius = 16;

    // windowSystem may be null (no sticky hint, translucency assumed).
    explicit FloatingInboxWindow(WindowSystem *windowSystem, QWidget *parent = nullptr);

    // Holds content inside the rounded frame; the window takes ownership.
    void setContent(QWidget *content);
    // In the taskbar and window switcher, or a tool window that is neither.
    void setTaskbarPresence(bool present);
    bool hasTaskbarPresence() const { return m_taskbarPresence; }

Q_SIGNALS:
    void closeRequested();
    // The user moved the window (not emitted while it is hidden).
    void moved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void applyFlags();
    void applyShape();

    WindowSystem *m_windowSystem;
    QWidget *m_content = nullptr;
    QWidget *m_frame;
    bool m_taskbarPresence = false;
    // Where a press on the background began, until it becomes a move or is released.
    std::optional<QPoint> m_dragStart;
};
