#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class FloatingInboxWindow;
class InboxPopoverViewController;
class InboxStoreBridge;
class WindowSystem;

// The inbox panel in a floating window of its own, toggled by the hot key and shown by
// notification clicks, control requests and the tray. It remembers where the user left it
// and is moved back inside the visible screen area whenever it is shown.
class InboxWindowController : public QObject {
    Q_OBJECT

public:
    static inline const QString windowXKey = QStringLiteral("burrowly.inboxWindowX");
    static inline const QString windowYKey = QStringLiteral("burrowly.inboxWindowY");
    static constexpr int screenMargin = 12;
    static constexpr int firstPlacementRight = 16;
    static constexpr int firstPlacementTop = 14;

    // The store must outlive the controller; windowSystem may be null.
    InboxWindowController(InboxStoreBridge *store, WindowSystem *windowSystem, QObject *parent = nullptr);
    ~InboxWindowController() override;

    bool isVisible() const;
    void show(const std::optional<QString> &itemId = std::nullopt);
    void hide();
    void toggle(const std::optional<QString> &itemId = std::nullopt);
    // The Dock icon's Linux form: a window in the taskbar and switcher, or a tool window.
    void setTaskbarPresence(bool present);

    FloatingInboxWindow *window() const { return m_window; }
    InboxPopoverViewController *viewController() const { return m_viewController; }

    // The 12-margin clamp into an available area; the right and top margins win when the
    // window is larger than the area, so its header and buttons stay within reach.
    static QPoint clampedTopLeft(const QPoint &topLeft, const QSize &size, const QRect &available);
    // Top-right corner 16 in from the right and 14 down from the top.
    static QPoint firstTopLeft(const QSize &size, const QRect &available);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void clampToCurrentScreen();
    void savePosition();

    InboxStoreBridge *m_store;
    WindowSystem *m_windowSystem;
    FloatingInboxWindow *m_window;
    InboxPopoverViewController *m_viewController;
    QPointer<QWidget> m_focusBeforeHiding;
};
