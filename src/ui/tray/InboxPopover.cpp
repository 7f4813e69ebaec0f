#include "ui/tray/InboxPopover.h"

#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/tray/PopoverPlacement.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

InboxPopover::InboxPopover(InboxStoreBridge *store, QWidget *parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_panel(new InboxPopoverViewController(store, false, this)) {
    setWindowTitle(popoverTitle);
    AccessibleRole::set(this, QAccessible::Window);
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

void InboxPopover::setManagedWindow(bool managed) {
    if (m_managed == managed)
        return;
    m_managed = managed;
    // A dialog, not a tool window: mutter never gives a utility window the focus when it
    // maps, so typing would still go to the window the user was in.
    setWindowFlags(managed ? Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                           : Qt::Popup | Qt::FramelessWindowHint);
}

bool InboxPopover::event(QEvent *event) {
    if (m_managed && event->type() == QEvent::WindowDeactivate) {
        // Checked on the next turn: by then Qt knows which window took the focus, and a
        // dialog or menu of the panel's own keeps it open.
        QMetaObject::invokeMethod(
            this,
            [this] {
                for (QWidget *w = QApplication::activeWindow(); w; w = w->parentWidget())
                    if (w == this)
                        return;
                if (isVisible())
                    hide();
            },
            Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

void InboxPopover::mousePressEvent(QMouseEvent *event) {
    const QPoint global = event->globalPosition().toPoint();
    QPointer<QWidget> target;
    if (!rect().contains(event->position().toPoint())) {
        QWidget *under = QApplication::topLevelAt(global);
        if (under && under != this && under->isVisible() &&
            under->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus))
            target = under;
    }
    // Qt would hand the press on to whatever lies under it, the tray's own XEmbed icon
    // included, which would open the popover again at once; only the windows above get it.
    setAttribute(Qt::WA_NoMouseReplay);
    QWidget::mousePressEvent(event);
    if (!target || !target->windowHandle())
        return;
    // The press becomes a whole click there, posted so that it arrives once the popup
    // has let go of the pointer. The real release may go to either window, depending on
    // how soon the grab ends; the pet and the bubble act only on a release after a press.
    QWindow *window = target->windowHandle();
    // Through the widget, which knows where it put itself; the native window's own
    // mapping can lag behind a window that was just moved.
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? event->buttons() : Qt::NoButton;
        QCoreApplication::postEvent(window, new QMouseEvent(type, local, local, event->globalPosition(),
                                                            event->button(), buttons, event->modifiers()));
    }
}
