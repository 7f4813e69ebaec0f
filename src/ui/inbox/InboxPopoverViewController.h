#pragma once

#include "model/InboxItem.h"
#include "ui/inbox/InboxPanelRules.h"
#include "ui/inbox/InboxReplySession.h"
#include "ui/inbox/ToastPresenter.h"

#include <QMenu>
#include <QPointer>
#include <QWidget>

#include <optional>

class InboxBanner;
class InboxDetailPane;
class InboxListPane;
class InboxPanelFooter;
class InboxPanelHeader;
class InboxStoreBridge;
class QShortcut;

// The inbox panel, as the menu-bar popover and the floating window show it: header with
// the connection line, an optional banner, the item list or one item's detail, and the
// footer with its toasts. Everything it shows comes from the store and every action is
// a call on the store or on the reply session, which holds what the user is doing with
// each item; syncFromStore() is the one routine that brings the panel up to date, and it
// runs once after every change the store or the session announces.
//
// The host closes the panel by connecting to requestClose() (the close button's signal;
// the popover, created without that button, never emits it).
class InboxPopoverViewController : public QWidget {
    Q_OBJECT
public:
    static constexpr int panelWidth = 416;
    static constexpr int panelHeight = 590;

    // The store must outlive the panel.
    InboxPopoverViewController(InboxStoreBridge *store, bool showCloseButton, QWidget *parent = nullptr);

    // Header, banner, footer and filter titles always; then the detail of the selected
    // item (rebuilt only when what it shows changed, or when forced) or the list.
    void syncFromStore(bool forceDetailRebuild);
    // Shows that item's detail. An id that only begins an item's id opens that item.
    void openItem(const QString &id);
    void showList();

    void showToast(const QString &text, bool isError = false);
    // Gives the keyboard focus back to the control that had it when the window was last
    // shown, or to what is on screen: the open item's column or the list's current card.
    // Never to the panel itself, which a screen reader has no name for.
    void focusForShow(QWidget *remembered = nullptr);

    bool showCloseButton() const { return m_showCloseButton; }
    std::optional<QString> selectedItemId() const { return m_selectedItemId; }
    bool showAllItems() const { return m_showAllItems; }
    std::optional<QString> awaitingReplyConfirmItemId() const { return m_session->confirmingItemId(); }
    QString lastRenderedDetailSignature() const { return m_lastRenderedDetailSignature; }
    InboxReplySession *replySession() const { return m_session; }
    std::optional<ToastPresenter::Toast> toastMessage() const { return m_toasts->current(); }

    InboxPanelHeader *header() const { return m_header; }
    InboxBanner *banner() const { return m_banner; }
    InboxListPane *listPane() const { return m_list; }
    InboxDetailPane *detailPane() const { return m_detail; }
    InboxPanelFooter *footer() const { return m_footer; }
    // The more menu last popped up, while it is open.
    QMenu *moreMenu() const { return m_moreMenu; }

Q_SIGNALS:
    void requestClose();
    // After every sync, when what the panel shows is up to date.
    void synced();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // Frame
    void buildUI(bool showCloseButton);
    void updateBanner();
    void updateFooter();
    void showMoreMenu();
    void togglePet(bool fromMenu);
    void toggleDock(bool on);
    void runTestNotificationFlow();
    void runRestartFlow();
    std::optional<InboxItem> findItem(const QString &id) const;
    void navigate(const std::optional<QString> &itemId);
    void focusList();

    // List and detail
    void rebuildListRows(const QList<InboxItem> &openItems);
    void updateDetailView(const InboxItem &item, bool force);
    void selectRow(const QString &id);
    void goBack();
    bool isShowingDetail() const;
    bool handleDetailKey(QKeyEvent *event, bool probeOnly);
    static bool focusFirstControl(QWidget *area, Qt::FocusReason reason);

    // Store notices
    void storeChanged();
    void scheduleSync();
    void itemDismissed(const QString &id);
    void showAgentSetupDialog(const CLICommandResult &result);

    InboxStoreBridge *const m_store;
    const bool m_showCloseButton;
    std::optional<QString> m_selectedItemId;
    bool m_showAllItems = false;
    QString m_lastRenderedDetailSignature;
    std::optional<InboxPanelRules::BannerAction> m_bannerAction;

    InboxReplySession *m_session;
    // A sync waits for the next turn of the event loop (see storeChanged()).
    bool m_syncPending = false;
    // Inside the refresh that showing the panel asks for, which syncs by itself after it.
    bool m_refreshingForShow = false;
    ToastPresenter *m_toasts;
    InboxPanelHeader *m_header = nullptr;
    QWidget *m_bannerRow = nullptr;
    InboxBanner *m_banner = nullptr;
    InboxListPane *m_list = nullptr;
    InboxDetailPane *m_detail = nullptr;
    InboxPanelFooter *m_footer = nullptr;
    QPointer<QMenu> m_moreMenu;
    QShortcut *m_backShortcut = nullptr;
    // Whether the last press inside the panel was a key rather than a mouse button: focus
    // that the panel moves by itself shows its ring only after keyboard use.
    bool m_keyboardInUse = false;
};
