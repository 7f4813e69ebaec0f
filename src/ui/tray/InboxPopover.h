#pragma once

#include <QRect>
#include <QWidget>

class InboxPopoverViewController;
class InboxStoreBridge;

// The inbox panel in a popup window next to the tray icon or the pet. As a popup it
// closes by itself when the user clicks anywhere else, and takes the keyboard while it is
// open, so typing goes to the panel at once. The press that closes it is lost to
// whatever it landed on, except for the companion's own accessory windows (the pet and
// its bubble, which never take the focus): there it counts as a click, so one click both
// closes the popover and does what a click does there.
class InboxPopover : public QWidget {
    Q_OBJECT
public:
    static inline const QString popoverTitle = QStringLiteral("Burrowly Inbox");

    // The store must outlive the popover.
    explicit InboxPopover(InboxStoreBridge *store, QWidget *parent = nullptr);

    InboxPopoverViewController *panel() const { return m_panel; }

    // Shows (or moves) the popover next to `anchor` (global coordinates) on the given
    // side of it, on the anchor's screen.
    void showNextTo(const QRect &anchor, Qt::Edge edge);
    // Brings the shown popover to the front with the keyboard on the panel.
    void focusPanel();

    // Where popups get no keyboard (XWayland), the panel is a window the compositor manages
    // and activates, so typing goes to it, and it hides as soon as another window takes the
    // focus, as a popup closes on a click elsewhere. Call while it is hidden.
    void setManagedWindow(bool managed);
    bool isManagedWindow() const { return m_managed; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // First: the panel made in the constructor already sends this widget events.
    bool m_managed = false;
    InboxPopoverViewController *m_panel;
};
