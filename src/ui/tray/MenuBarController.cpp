#include "ui/tray/MenuBarController.h"

#include "platform/TrayHost.h"
#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/tray/BellRing.h"
#include "ui/tray/InboxPopover.h"
#include "ui/tray/PopoverPlacement.h"
#include "ui/tray/TrayIconEngine.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

using namespace Qt::StringLiterals;

MenuBarController::MenuBarController(InboxStoreBridge *store, TrayHost *trayHost, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_trayHost(trayHost)
    , m_popover(std::make_unique<InboxPopover>(store))
    , m_menu(std::make_unique<QMenu>())
    , m_ring(new BellRing(this)) {
    buildMenu();
    connect(m_ring, &BellRing::swung, this, &MenuBarController::updateStatusItemAppearance);
    connect(m_store, &InboxStoreBridge::changed, this, [this] {
        updateStatusItemAppearance(0);
        updateMenuLabels();
    });

    updateStatusItemAppearance(0);
    if (!trayHost) {
        createStatusItem();
        return;
    }
    // Qt settles on the kind of tray when the icon is made, once per process: made before
    // a StatusNotifierItem host is there, it would never reach one that starts later.
    if (trayHost->isAvailable()) {
        createStatusItem();
        return;
    }
    connect(trayHost, &TrayHost::becameAvailable, this, &MenuBarController::createStatusItem,
            Qt::SingleShotConnection);
}

void MenuBarController::createStatusItem() {
    if (m_statusItem)
        return;
    m_statusItem = new QSystemTrayIcon(this);
    m_statusItem->setContextMenu(m_menu.get());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, &MenuBarController::activated);
    updateStatusItemAppearance(m_bellSwing);
    m_statusItem->show();
}

QColor MenuBarController::trayInk() {
    return TrayIconEngine::midTone(BurrowlyTheme::mouseFur());
}

QColor MenuBarController::trayBadgeFill() {
    return TrayIconEngine::midTone(BurrowlyTheme::folderFront());
}

MenuBarController::~MenuBarController() {
    // The tray must let go of the menu before the menu goes.
    if (m_statusItem)
        m_statusItem->setContextMenu(nullptr);
    // A menu that went out over D-Bus holds one platform item per action, and Qt frees
    // those only when an action is removed, not when the menu is destroyed.
    m_menu->clear();
}

void MenuBarController::updateStatusItemAppearance(qreal bellSwing) {
    m_bellSwing = bellSwing;
    // Counted in place: this runs on every tick of a ring, over however many items.
    const QList<InboxItem> &items = m_store->items();
    const auto open =
        std::count_if(items.begin(), items.end(), [](const InboxItem &item) { return isOpen(item.status); });
    m_appearance = StatusItemAppearance::compute(m_store->petMood(), int(open), m_store->health());
    TrayIconEngine::Look look;
    look.mood = m_appearance.mood;
    look.bellSwing = bellSwing;
    look.ink = trayInk();
    look.badge = m_appearance.badge;
    look.badgeFill = trayBadgeFill();
    look.badgeText = Qt::white;
    if (!m_statusItem)
        return;
    m_statusItem->setIcon(QIcon(new TrayIconEngine(look)));
    if (m_statusItem->toolTip() != m_appearance.toolTip)
        m_statusItem->setToolTip(m_appearance.toolTip);
}

void MenuBarController::triggerBellRing() {
    m_ring->start();
}

void MenuBarController::buildMenu() {
    m_menu->addAction(u"打开 Inbox (Ctrl+Alt+P)"_s, this,
                      [this] { openPopover(std::nullopt, nullptr, Qt::BottomEdge); });
    m_petAction = m_menu->addAction(QString(), this,
                                    [this] { m_store->setShowDesktopPet(!m_store->showDesktopPet()); });
    m_dockAction =
        m_menu->addAction(QString(), this, [this] { m_store->setShowDockIcon(!m_store->showDockIcon()); });
    m_menu->addSeparator();
    m_menu->addAction(u"打开 Burrowly 网页"_s, this, [this] { m_store->openUrl(m_store->webAppUrl()); });
    m_menu->addAction(u"发送测试通知"_s, this,
                      [this] { m_store->sendTestNotification([](const CLICommandResult &) {}); });
    m_menu->addAction(u"系统通知设置…"_s, this, [this] { m_store->openNotificationSettings(); });
    m_menu->addAction(u"查看运行日志"_s, this, [this] { m_store->openLogFile(); });
    m_menu->addSeparator();
    m_menu->addAction(u"重启后台服务"_s, this,
                      [this] { m_store->restartDaemon([](const CLICommandResult &) {}); });
    // Labels are read from the preferences just before every show (also for a tray that
    // shows the menu itself over D-Bus), so another instance's change is seen too.
    connect(m_menu.get(), &QMenu::aboutToShow, this, &MenuBarController::updateMenuLabels);
    updateMenuLabels();
}

void MenuBarController::updateMenuLabels() {
    m_petAction->setText(m_store->showDesktopPet() ? u"隐藏桌宠（仅菜单栏）"_s : u"显示桌宠"_s);
    m_dockAction->setText(m_store->showDockIcon() ? u"隐藏 Dock 图标"_s : u"在 Dock 显示图标"_s);
}

void MenuBarController::activated(QSystemTrayIcon::ActivationReason reason) {
    // Only the click itself: a double click also reports its first click as Trigger, and
    // toggling on both would close what the first one opened. The context menu is the
    // tray's to show.
    if (reason != QSystemTrayIcon::Trigger)
        return;
    m_activationPoint = m_trayHost ? m_trayHost->takeActivationPoint() : std::nullopt;
    togglePopover();
    m_activationPoint.reset();
}

void MenuBarController::togglePopover() {
    if (m_popover->isVisible())
        m_popover->hide();
    else
        openPopover(std::nullopt, nullptr, Qt::BottomEdge);
}

QRect MenuBarController::statusItemAnchor() {
    const QRect icon = m_statusItem ? m_statusItem->geometry() : QRect();
    const std::optional<QPoint> click = std::exchange(m_activationPoint, std::nullopt);
    QScreen *screen = click ? QGuiApplication::screenAt(*click) : nullptr;
    if (!screen && icon.isValid())
        screen = QGuiApplication::screenAt(icon.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return PopoverPlacement::trayAnchor(icon, click, screen ? screen->availableGeometry() : QRect());
}

void MenuBarController::openPopover(const std::optional<QString> &itemId, QWidget *anchor, Qt::Edge edge) {
    if (itemId)
        m_popover->panel()->openItem(*itemId);
    if (m_popover->isVisible()) {
        if (!anchor) {
            m_popover->focusPanel();
            return;
        }
        // Shown somewhere else: it moves to the new anchor.
        m_popover->hide();
    }
    if (anchor) {
        m_popover->showNextTo(QRect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size()), edge);
        return;
    }
    const QRect at = statusItemAnchor();
    QScreen *screen = QGuiApplication::screenAt(at.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const Qt::Edge towards =
        screen ? PopoverPlacement::edgeTowardsMiddle(at, screen->availableGeometry()) : edge;
    m_popover->showNextTo(at, towards);
}
