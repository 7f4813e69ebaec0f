#pragma once

#include "model/PetMood.h"
#include "ui/pet/PetAnimationClock.h"
#include "ui/pet/PetSpeechBubblePanel.h"

#include <QDateTime>
#include <QMenu>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <optional>

class ClockTimer;
class DesktopPetCanvasView;
class InboxStoreBridge;
class QWidget;
class WindowSystem;

// The mascot on the desktop: a small floating window that mirrors the inbox mood,
// animates at 30 frames a second while it is shown, rings with a speech bubble when a
// notification arrives, can be dragged anywhere and remembers where it was left, and
// asks for the inbox when it is clicked. It shows and hides itself with the store's
// showDesktopPet preference.
class DesktopPetWindowController : public QObject {
    Q_OBJECT
public:
    static inline const QString originXKey = QStringLiteral("burrowly.petOriginX");
    static inline const QString originYKey = QStringLiteral("burrowly.petOriginY");
    static inline const QString windowTitle = QStringLiteral("Burrowly Pet");
    static constexpr int frameIntervalMs = 33;
    static constexpr int bubbleDismissMs = 6500;
    // How long the pet's window must rest where the window manager put it before that
    // counts as its place (during a drag the manager reports each step late).
    static constexpr int settleMs = 300;

    // The store must outlive the controller. Without a window system (tests) the windows
    // get no window manager hints and are not shaped for a desktop without a compositor.
    DesktopPetWindowController(InboxStoreBridge *store, WindowSystem *windowSystem = nullptr,
                               QObject *parent = nullptr);
    ~DesktopPetWindowController() override;

    // Mood, tool tip and visibility from the store.
    void syncVisibilityAndState();
    // A bell burst and, while the pet is enabled, a speech bubble with the texts. While
    // the pet is hidden the burst waits and plays out when it is shown again.
    void announceNotification(const QString &title, const QString &body,
                              const std::optional<QString> &inboxItemId);
    void ringBell();
    // The default place, clamped and saved.
    void resetPosition();

    // Where the inbox opens: above the pet unless it sits near the top of its screen.
    Qt::Edge preferredPopoverEdge() const;
    QPoint defaultOrigin() const;
    // Pulls the pet inside its screen and stores where it is.
    void clampAndSavePosition();

    void showSpeechBubble(const QString &title, const QString &body,
                          const std::optional<QString> &inboxItemId);
    void repositionBubbleIfVisible();
    void dismissSpeechBubble();

    void showContextMenu(const QPoint &globalPos);

    QWidget *panel() const { return m_panel.get(); }
    DesktopPetCanvasView *petView() const { return m_petView; }
    PetSpeechBubblePanel *bubblePanel() const { return m_bubblePanel; }
    // The context menu while it is open.
    QMenu *contextMenu() const { return m_contextMenu; }
    bool isAnimating() const;
    const PetAnimationClock &animation() const { return m_animation; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    // The shell opens the inbox panel next to `anchor`, on the given side of it, showing
    // the item when one is named.
    void openInboxRequested(const std::optional<QString> &itemId, QWidget *anchor, Qt::Edge edge);

private:
    void startAnimationIfNeeded();
    void tick();
    // Translucent edges with a compositor, shapes cut to the drawing without one.
    void applyCompositing(bool compositor);
    void shapeBubble(bool compositor);
    // The window is not where the pet put it: the window manager (or another client)
    // moved it. That is its place now.
    void adoptWindowPosition();
    // The available area of the screen that holds the pet's centre; null without screens.
    QRect clampArea() const;
    void savePosition();
    void moveBy(qreal dx, qreal dy);
    // False on native Wayland, where the window's position cannot be read or set.
    bool positionsKnown() const;
    void moveTo(const QPointF &origin);
    void openInbox(const std::optional<QString> &itemId);
    QString toolTipFor(const PetMood &mood) const;

    InboxStoreBridge *const m_store;
    WindowSystem *const m_windowSystem;
    std::unique_ptr<QWidget> m_panel;
    DesktopPetCanvasView *m_petView;
    QPointer<PetSpeechBubblePanel> m_bubblePanel;
    ClockTimer *m_bubbleDismissTimer;
    ClockTimer *m_animTimer;
    ClockTimer *m_settleTimer;
    PetAnimationClock m_animation;
    QDateTime m_lastTick;
    // Drags arrive in fractions of a pixel on some pointers; windows sit on whole ones.
    QPointF m_origin;
    QPointer<QMenu> m_contextMenu;
};
