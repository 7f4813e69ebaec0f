#include "ui/tray/InboxPopover.h"

#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/tray/PopoverPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

InboxPopover::InboxPopover(InboxStoreBridge *store, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_panel(new InboxPopoverViewController(store, false, this)) {
    setWindowTitle(popoverTitle);
    AccessibleRole::set(this, QAccessible::Window);
    // The click that closes the popover must not go on to what it landed on: on the tray
    // icon it would open the popover again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_panel);
    setFixedSize(InboxPopoverViewController::panelWidth, InboxPopoverViewController::panelHeight);
}

void InboxPopover::showNextTo(const QRect &anchor, Qt::Edge edge) {
    QScreen *screen = QGuiApplication::screenAt(anchor.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : anchor;
    move(PopoverPlacement::origin(anchor, size(), edge, area));
    show();
    focusPanel();
}

void InboxPopover::focusPanel() {
    raise();
    activateWindow();
    m_panel->focusForShow();
}
