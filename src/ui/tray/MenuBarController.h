#pragma once

#include "ui/tray/StatusItemAppearance.h"

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

class BellRing;
class InboxPopover;
class InboxStoreBridge;
class TrayHost;

// The companion's tray presence: one icon with the mascot's silhouette and the open
// count, a bell that rings when a notification arrives, the inbox panel in a popover on
// a left click, and a menu. It redraws whenever the store announces a change. Where no
// tray runs the application goes on without it (the pet, the floating window and the
// hot key still open the inbox), and puts the icon up once a tray appears.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    // The store (and the tray host, when given) must outlive the controller. Without a
    // tray host the icon is made at once and Qt looks for a tray by itself.
    explicit MenuBarController(InboxStoreBridge *store, TrayHost *trayHost = nullptr,
                               QObject *parent = nullptr);
    ~MenuBarController() override;

    // Icon, badge and tool tip from the store, with the bell at the given swing.
    void updateStatusItemAppearance(qreal bellSwing);
    // Starts the ring, or starts it over.
    void triggerBellRing();
    // Shows the inbox panel, on the item when one is named. Without an anchor it opens at
    // the tray icon (or the pointer) and stays where it is when already open; with one it
    // moves next to it, on the given side (Qt::TopEdge: above).
    void openPopover(const std::optional<QString> &itemId, QWidget *anchor, Qt::Edge edge);
    void togglePopover();

    // Null until a tray host is there.
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    InboxPopover *popover() const { return m_popover.get(); }
    QMenu *menu() const { return m_menu.get(); }
    const BellRing &bellRing() const { return *m_ring; }
    const StatusItemAppearance &appearance() const { return m_appearance; }
    qreal bellSwing() const { return m_bellSwing; }

    // The icon's colours: the mascot's fur and folder in mid tones, whatever the
    // application's own appearance, since the panel's colour is not known.
    static QColor trayInk();
    static QColor trayBadgeFill();

private:
    void createStatusItem();
    void buildMenu();
    void updateMenuLabels();
    void activated(QSystemTrayIcon::ActivationReason reason);
    // Where the popover goes when no anchor is given (PopoverPlacement::trayAnchor).
    QRect statusItemAnchor();

    InboxStoreBridge *const m_store;
    QPointer<TrayHost> m_trayHost;
    // Where the tray said the click that is being handled was.
    std::optional<QPoint> m_activationPoint;
    QSystemTrayIcon *m_statusItem = nullptr;
    std::unique_ptr<InboxPopover> m_popover;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_petAction = nullptr;
    QAction *m_dockAction = nullptr;
    BellRing *m_ring;
    StatusItemAppearance m_appearance;
    qreal m_bellSwing = 0;
};
