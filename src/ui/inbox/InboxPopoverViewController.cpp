/*
 * Wires the inbox panel's widgets to the store and the reply session, and brings them up to date
 * through one routine. A widget's signal becomes a call on m_store, on m_session or on navigate().
 * Data comes back through syncFromStore(), which fills header, banner and footer and then shows
 * either the item named by m_selectedItemId or the list; a selected id that the store no longer
 * holds falls back to the list. Syncs that should wait for a running command's completion are put
 * off by scheduleSync(). Showing the panel refreshes the store first and then forces a complete
 * sync.
 */
#include "ui/inbox/InboxPopoverViewController.h"

#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxBanner.h"
#include "ui/inbox/InboxCardListView.h"
#include "ui/inbox/InboxDetailPane.h"
#include "ui/inbox/InboxListPane.h"
#include "ui/inbox/InboxPanelFooter.h"
#include "ui/inbox/InboxPanelHeader.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/HairlineDivider.h"
#include "ui/theme/MessageDialog.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/SegmentItemButton.h"
#include "ui/theme/SegmentedPillControl.h"
#include "ui/theme/TruncatingLabel.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using namespace InboxPanelRules;

// The session and the toast presenter are created in the initialiser list because buildUI()
// already connects to m_session.
InboxPopoverViewController::InboxPopoverViewController(InboxStoreBridge *store, bool showCloseButton,
                                                       QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_showCloseButton(showCloseButton)
    , m_session(new InboxReplySession(store, this))
    , m_toasts(new ToastPresenter(this)) {
    setObjectName(u"inboxPanel"_s);
    setFixedSize(panelWidth, panelHeight);
    buildUI(showCloseButton);
    connect(m_toasts, &ToastPresenter::changed, this, [this] { updateFooter(); });
    // The store's announcements reach the panel only while it exists: the connection
    // ends with it.
    connect(m_store, &InboxStoreBridge::changed, this, [this] { storeChanged(); });
    // The filter sits on the application so that eventFilter() also sees presses that go to child
    // widgets. Qt drops a destroyed filter object by itself, so nothing has to be undone later.
    qApp->installEventFilter(this);
    syncFromStore(false);
}

void InboxPopoverViewController::buildUI(bool showCloseButton) {
    m_header = new InboxPanelHeader(showCloseButton, this);
    // Gets its parent from addWidget() below. The row around it carries the side margins, and
    // hiding the row hides the banner with it.
    m_banner = new InboxBanner;
    m_bannerRow = new QWidget(this);
    m_bannerRow->setObjectName(u"bannerRow"_s);
    auto *bannerLayout = new QHBoxLayout(m_bannerRow);
    bannerLayout->setContentsMargins(12, 0, 12, 0);
    bannerLayout->addWidget(m_banner);
    m_bannerRow->hide();
    m_list = new InboxListPane(this);
    m_detail = new InboxDetailPane(this);
    m_detail->hide();
    m_footer = new InboxPanelFooter(this);

    // List and detail have the same stretch, and syncFromStore() keeps one of them hidden, so the
    // other takes all the height the banner leaves.
    auto *content = new QVBoxLayout;
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    content->addWidget(m_bannerRow);
    content->addWidget(m_list, 1);
    content->addWidget(m_detail, 1);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_header);
    root->addWidget(new HairlineDivider(this));
    root->addLayout(content, 1);
    root->addWidget(new HairlineDivider(this));
    root->addWidget(m_footer);
    // Takes a button of the footer, so m_footer must have been created by now.
    m_detail->setTabSuccessor(m_footer->dockToggleButton());

    // Alt+Left is a shortcut rather than a key press: editors and scroll areas take the
    // plain arrow for themselves before the panel would see it.
    m_backShortcut = new QShortcut(QKeySequence(Qt::AltModifier | Qt::Key_Left), this);
    // Limits the shortcut to times when the focus is on the panel or inside it; other widgets of a
    // host window keep their own Alt+Left.
    m_backShortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // syncFromStore() turns it on while an item is open. In the list there is nothing to go back
    // to.
    m_backShortcut->setEnabled(false);
    connect(m_backShortcut, &QShortcut::activated, this, [this] { goBack(); });

    connect(m_header, &InboxPanelHeader::petToggleClicked, this, [this] { togglePet(false); });
    connect(m_header, &InboxPanelHeader::refreshClicked, this, [this] {
        m_store->refresh(InboxStoreBridge::Notify::always);
        showToast(u"已刷新"_s);
    });
    connect(m_header, &InboxPanelHeader::moreClicked, this, [this] { showMoreMenu(); });
    connect(m_header, &InboxPanelHeader::draftSettingsClicked, this,
            [this] { m_store->openDraftSettings(); });
    connect(m_header, &InboxPanelHeader::closeClicked, this, &InboxPopoverViewController::requestClose);
    connect(m_banner, &InboxBanner::actionClicked, this, [this] {
        // m_bannerAction is empty until a first banner has been configured, and an empty optional
        // equals neither value, so nothing would run then.
        if (m_bannerAction == BannerAction::openNotificationSettings)
            m_store->openNotificationSettings();
        else if (m_bannerAction == BannerAction::restartDaemon)
            runRestartFlow();
    });
    connect(m_footer, &InboxPanelFooter::dockToggled, this, [this](bool on) { toggleDock(on); });

    connect(m_list, &InboxListPane::filterChanged, this, [this](int index) {
        // 查看全部 in the empty list leaves the screen with the empty list: the focus goes
        // on to the cards, not down to the footer.
        const bool hadFocus = m_list->isAncestorOf(QApplication::focusWidget());
        // Segment 0 is 待处理 and segment 1 is 全部, the order in which syncFromStore() passes the
        // titles.
        m_showAllItems = index == 1;
        rebuildListRows(m_store->openItems());
        // Focus that is still somewhere in the list after the rebuild, on the filter for example,
        // stays where it is.
        if (hadFocus && !m_list->isAncestorOf(QApplication::focusWidget())) {
            if (m_list->isShowingEmptyState())
                focusFirstControl(m_list, Qt::OtherFocusReason);
            else
                m_list->listView()->setFocus(Qt::OtherFocusReason);
        }
    });
    connect(m_list, &InboxListPane::itemActivated, this, [this](const QString &id) { selectRow(id); });
    connect(m_list, &InboxListPane::testNotificationRequested, this, [this] { runTestNotificationFlow(); });

    connect(m_detail, &InboxDetailPane::backRequested, this, [this] { goBack(); });
    connect(m_detail, &InboxDetailPane::openWebRequested, this, [this] {
        if (!m_selectedItemId)
            return;
        // The item is looked up at the click, so the address is the store's current one, and an
        // item that has gone meanwhile opens nothing.
        if (const std::optional<InboxItem> item = findItem(*m_selectedItemId))
            m_store->openUrl(item->conversationUrl);
    });
    connect(m_detail, &InboxDetailPane::openLogRequested, this,
            [this](const QString &path) { m_store->openLogFile(path); });
    connect(m_detail, &InboxDetailPane::dispatchRequested, m_session, &InboxReplySession::dispatch);
    connect(m_detail, &InboxDetailPane::sendRequested, m_session, &InboxReplySession::send);
    connect(m_detail, &InboxDetailPane::confirmRequested, m_session, &InboxReplySession::confirm);
    connect(m_detail, &InboxDetailPane::cancelRequested, m_session, [this] { m_session->cancel(); });
    connect(m_detail, &InboxDetailPane::dismissRequested, m_session, &InboxReplySession::dismiss);
    connect(m_detail, &InboxDetailPane::noteEdited, m_session, &InboxReplySession::setNote);
    connect(m_detail, &InboxDetailPane::replyTextEdited, m_session, &InboxReplySession::setReplyText);
    connect(m_detail, &InboxDetailPane::mentionToggled, m_session, &InboxReplySession::setMention);

    // A change in the session forces the rebuild: the signature leaves out the user's own input,
    // so comparing signatures could miss it.
    connect(m_session, &InboxReplySession::changed, this, [this] { syncFromStore(true); });
    connect(m_session, &InboxReplySession::toastRequested, this, &InboxPopoverViewController::showToast);
    connect(m_session, &InboxReplySession::replyTextReplaced, m_detail, &InboxDetailPane::replaceReplyText);
    connect(m_session, &InboxReplySession::agentSetupNeeded, this,
            &InboxPopoverViewController::showAgentSetupDialog);
    connect(m_session, &InboxReplySession::itemDismissed, this, &InboxPopoverViewController::itemDismissed);
}

// --- Sync --------------------------------------------------------------------------------

namespace {

// Counted in place: the footer needs only the number, and it is asked on every sync and
// every toast.
qsizetype openCount(const QList<InboxItem> &items) {
    return std::count_if(items.cbegin(), items.cend(),
                         [](const InboxItem &item) { return isOpen(item.status); });
}

} // namespace

void InboxPopoverViewController::storeChanged() {
    if (m_refreshingForShow)
        return;
    // The store announces a run's end and only then calls its completion, which may still
    // change what the panel shows: while a run of the session's is out, notices are folded
    // into one sync at the next turn of the event loop, after the completion.
    if (m_session->runsInFlight() > 0) {
        // The flag test in scheduleSync() makes this cheap to repeat: three notices during one run
        // still queue a single timer.
        scheduleSync();
        return;
    }
    syncFromStore(false);
}

void InboxPopoverViewController::scheduleSync() {
    if (m_syncPending)
        return;
    m_syncPending = true;
    // Passing this as context drops the call if the panel is destroyed first. A direct
    // syncFromStore() in between clears the flag, and the timer, which still fires, then finds
    // nothing to do.
    QTimer::singleShot(0, this, [this] {
        if (m_syncPending)
            syncFromStore(false);
    });
}

void InboxPopoverViewController::syncFromStore(bool forceDetailRebuild) {
    // Whatever was waiting is done by this one.
    m_syncPending = false;
    const bool petShown = m_store->showDesktopPet();
    m_header->setPetShown(petShown);
    m_header->setMascot(headerMascot(m_store->petMood()));
    m_header->setConnection(
        connectionLine(m_store->health(), m_store->isAnySpaceConnected(), m_store->isDaemonProcessAlive()));
    updateBanner();
    updateFooter();

    // Must come before updateDetailView(), which reads the reply text back from the session.
    m_session->takeArrivedDrafts(m_store->items());
    const QList<InboxItem> openItems = m_store->openItems();
    m_list->setFilterTitles(filterTitle(u"待处理"_s, openItems.size()),
                            filterTitle(u"全部"_s, m_store->items().size()));

    // Looked up anew on each sync, so the detail shows the store's present data. No selection and
    // a selection whose item is gone both give nullopt and lead to the list.
    const std::optional<InboxItem> selected = m_selectedItemId ? findItem(*m_selectedItemId) : std::nullopt;
    m_backShortcut->setEnabled(selected.has_value());
    if (selected) {
        m_list->hide();
        m_detail->show();
        updateDetailView(*selected, forceDetailRebuild);
    } else {
        // Focus inside a detail that goes away lands on the list, not on whatever comes
        // first in the panel (the pet button, which Enter would then toggle).
        const bool detailHadFocus =
            !m_detail->isHidden() && m_detail->isAncestorOf(QApplication::focusWidget());
        // Forgets the id of a vanished item too, so that the detail doesn't reopen by itself
        // should the item return.
        m_selectedItemId.reset();
        m_list->show();
        // The rows come before focusList(), which asks whether the list is empty, and the detail
        // is hidden last: hiding it with the focus still inside would let Qt pick the next widget
        // itself.
        rebuildListRows(openItems);
        if (detailHadFocus)
            focusList();
        m_detail->hide();
    }
    Q_EMIT synced();
}

// Hands out a copy, so the caller's item doesn't depend on the store's list staying unchanged.
std::optional<InboxItem> InboxPopoverViewController::findItem(const QString &id) const {
    // The selection names one item exactly. The store's look-up also accepts a prefix,
    // which would let "demo-1" show "demo-10" whenever that one comes first.
    for (const InboxItem &item : m_store->items()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void InboxPopoverViewController::updateBanner() {
    // The namespace has to be spelled out: inside this class the plain name finds the local
    // variable being declared, or the getter for the widget.
    const std::optional<Banner> banner =
        InboxPanelRules::banner(m_store->health(), m_store->isAnySpaceConnected());
    if (!banner) {
        m_bannerRow->hide();
        return;
    }
    m_banner->configure(*banner);
    // Kept together with the text just configured, so that a click carries out what the button's
    // title says.
    m_bannerAction = banner->action;
    m_bannerRow->show();
}

void InboxPopoverViewController::updateFooter() {
    m_footer->setDockChecked(m_store->showDockIcon());
    // A current toast takes the hint's place. The presenter's changed signal leads straight here,
    // so toast and hint swap without a whole sync.
    if (const std::optional<ToastPresenter::Toast> &toast = m_toasts->current())
        m_footer->showToast(toast->text, toast->isError);
    else
        m_footer->showHint(
            footerHint(openCount(m_store->items()), m_store->items().size(), m_store->hotKeyActive()));
}

void InboxPopoverViewController::showToast(const QString &text, bool isError) {
    m_toasts->show(text, isError);
}

// --- Header actions ----------------------------------------------------------------------

void InboxPopoverViewController::togglePet(bool fromMenu) {
    // Flips the stored value rather than any button's state, so the header button and the menu
    // entry can't drift apart.
    const bool on = !m_store->showDesktopPet();
    m_store->setShowDesktopPet(on);
    if (fromMenu)
        showToast(on ? u"桌宠已显示"_s : u"已隐藏桌宠"_s);
    else
        showToast(on ? u"桌宠已显示，拖动可调整位置"_s : u"已隐藏桌宠（仅菜单栏模式）"_s);
}

void InboxPopoverViewController::toggleDock(bool on) {
    // Takes the wanted state instead of flipping: the footer reports its new position, while the
    // menu passes the opposite of the stored value.
    m_store->setShowDockIcon(on);
    showToast(on ? u"已在 Dock 显示图标"_s : u"已隐藏 Dock 图标"_s);
}

void InboxPopoverViewController::showMoreMenu() {
    auto *menu = new QMenu(this);
    menu->setObjectName(u"moreMenu"_s);
    // The menu deletes itself once closed, and m_moreMenu, being a QPointer, turns null with it.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // A menu is a window of its own and paints from its palette: it follows the appearance
    // only through it.
    menu->setPalette(BurrowlyTheme::stockPalette(menu->palette()));
    const bool petShown = m_store->showDesktopPet();
    const bool dockShown = m_store->showDockIcon();
    menu->addAction(petShown ? u"隐藏桌宠（仅菜单栏）"_s : u"显示桌宠"_s, this, [this] { togglePet(true); });
    // The new state is worked out when the entry is chosen, whereas the title is fixed when the
    // menu is built.
    menu->addAction(dockShown ? u"隐藏 Dock 图标"_s : u"在 Dock 显示图标"_s, this,
                    [this] { toggleDock(!m_store->showDockIcon()); });
    menu->addSeparator();
    menu->addAction(u"打开 Burrowly 网页"_s, this, [this] { m_store->openUrl(m_store->webAppUrl()); });
    menu->addAction(u"发送测试通知"_s, this, [this] { runTestNotificationFlow(); });
    menu->addAction(u"系统通知设置…"_s, this, [this] { m_store->openNotificationSettings(); });
    menu->addAction(u"查看运行日志"_s, this, [this] { m_store->openLogFile(std::nullopt); });
    menu->addSeparator();
    menu->addAction(u"重启后台监听服务"_s, this, [this] { runRestartFlow(); });
    m_moreMenu = menu;
    PillButton *button = m_header->moreButton();
    // popup() returns at once, so the panel goes on working while the menu is open. The menu's
    // requested top left corner lies 4 pixels below the button: for a height of 28 that is the
    // local point (0, 32).
    menu->popup(button->mapToGlobal(QPoint(0, button->height() + 4)));
}

void InboxPopoverViewController::runTestNotificationFlow() {
    showToast(u"正在发送测试通知…"_s);
    // The result may come after the panel has been destroyed; the pointer is null by then and the
    // callback returns without touching it.
    const QPointer<InboxPopoverViewController> self(this);
    m_store->sendTestNotification([self](const CLICommandResult &result) {
        if (!self)
            return;
        if (result.ok)
            self->showToast(u"测试通知已发送"_s);
        else
            self->showToast(result.message(), true);
    });
}

void InboxPopoverViewController::runRestartFlow() {
    showToast(u"正在重启后台服务…"_s);
    const QPointer<InboxPopoverViewController> self(this);
    // Only a failure is reported here; on success the callback does nothing. The null test has the
    // same purpose as in runTestNotificationFlow().
    m_store->restartDaemon([self](const CLICommandResult &result) {
        if (self && !result.ok)
            self->showToast(result.message(), true);
    });
}

// --- Navigation and keyboard ---------------------------------------------------------------

void InboxPopoverViewController::openItem(const QString &id) {
    // An exact id wins over the store's prefix match, which may find another item first.
    if (findItem(id)) {
        navigate(id);
        return;
    }
    // A prefix is turned into the full id, because the sync compares whole ids. Without a match
    // the id goes on unchanged: a visible panel drops it in the sync that follows and shows the
    // list, a hidden one keeps it until its next sync looks it up.
    const std::optional<InboxItem> match = m_store->itemWithId(id);
    navigate(match ? match->id : id);
}

void InboxPopoverViewController::showList() {
    navigate(std::nullopt);
}

void InboxPopoverViewController::selectRow(const QString &id) {
    navigate(id);
}

void InboxPopoverViewController::goBack() {
    navigate(std::nullopt);
}

// The shared way between list and detail for openItem(), selectRow(), showList() and goBack();
// nullopt stands for the list.
void InboxPopoverViewController::navigate(const std::optional<QString> &itemId) {
    // Someone working the panel from the keyboard keeps the focus inside it: on the
    // detail's column after opening an item, on the cards after coming back.
    const bool hadFocus = isAncestorOf(QApplication::focusWidget());
    m_selectedItemId = itemId;
    // Follows the change of selection, so that a sync set off by the session's changed signal
    // already shows the new target and not the item being left.
    m_session->closeConfirmation();
    // With the record cleared, an unforced sync doesn't take the same item, opened again, for one
    // already on screen.
    m_lastRenderedDetailSignature.clear();
    // Hosts open an item and then show the panel: the show brings it up to date, once.
    if (!isVisible())
        return;
    // The flag matters to the detail alone; the list's rows are rebuilt either way.
    syncFromStore(itemId.has_value());
    if (!hadFocus)
        return;
    // Asks what is on screen instead of testing itemId, since an id that wasn't found has fallen
    // back to the list by now.
    if (isShowingDetail())
        m_detail->scrollArea()->setFocus(Qt::OtherFocusReason);
    else
        focusList();
}

void InboxPopoverViewController::focusList() {
    // Passes on how the panel was last used, so that focus moved after a mouse click isn't
    // presented as keyboard focus. In the empty state there are no cards to focus, so the filter
    // takes it.
    const Qt::FocusReason reason = m_keyboardInUse ? Qt::TabFocusReason : Qt::MouseFocusReason;
    if (!m_list->isShowingEmptyState())
        m_list->listView()->setFocus(reason);
    else
        m_list->filterControl()->setFocus(reason);
}

bool InboxPopoverViewController::eventFilter(QObject *watched, QEvent *event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress || type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) {
        // The filter also receives events of objects that aren't widgets, for which the cast gives
        // null. isAncestorOf() stops at window borders, so presses in the more menu, a window of
        // its own, leave the flag alone.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (widget && (widget == this || isAncestorOf(widget)))
            m_keyboardInUse = type == QEvent::KeyPress;
    }
    // The base class returns false, so the event goes on to its receiver; this filter just
    // watches.
    return QWidget::eventFilter(watched, event);
}

void InboxPopoverViewController::focusForShow(QWidget *remembered) {
    // A window keeps its focus widget while hidden; a re-created one has lost it, and its
    // host remembers it instead.
    QWidget *last = remembered ? remembered : window()->focusWidget();
    // The old control may be hidden with its page, disabled or closed to Tab by now, and is then
    // passed over. isVisible() needs the window to be shown already, so a call before that falls
    // through to the choices below.
    if (last && last != this && isAncestorOf(last) && last->isVisible() && last->isEnabled() &&
        (last->focusPolicy() & Qt::TabFocus)) {
        last->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    if (isShowingDetail())
        m_detail->scrollArea()->setFocus(Qt::ActiveWindowFocusReason);
    else if (!m_list->isShowingEmptyState())
        m_list->listView()->setFocus(Qt::ActiveWindowFocusReason);
    else
        focusFirstControl(m_list, Qt::ActiveWindowFocusReason);
}

// Walks the window's focus chain, which is a ring, until it comes back to area; widgets outside
// area are skipped. Returns false, with the focus unmoved, if nothing in area can take it.
bool InboxPopoverViewController::focusFirstControl(QWidget *area, Qt::FocusReason reason) {
    for (QWidget *widget = area->nextInFocusChain(); widget && widget != area;
         widget = widget->nextInFocusChain()) {
        // TabFocus is one bit of the policy: StrongFocus contains it and passes, ClickFocus alone
        // gives 0 and is skipped.
        if (area->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(reason);
            return true;
        }
    }
    return false;
}

bool InboxPopoverViewController::isShowingDetail() const {
    // Reads the detail's own hidden flag. isVisible() would also be false while the whole panel is
    // hidden, even with an item open.
    return !m_detail->isHidden();
}

// Serves both event() and keyPressEvent(). With probeOnly set it tells whether the key belongs to
// the detail and changes nothing, so the claim and the later press rest on the same tests.
bool InboxPopoverViewController::handleDetailKey(QKeyEvent *event, bool probeOnly) {
    if (!isShowingDetail())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (event->key() != Qt::Key_Escape || mods != Qt::NoModifier)
        return false;
    if (probeOnly)
        return true;
    // One press does one step: cancel the confirmation, else clear a text selection, else go back,
    // so reaching the list can take up to three. The first test is there because two empty
    // optionals compare equal.
    if (m_session->confirmingItemId() && m_session->confirmingItemId() == m_selectedItemId) {
        m_session->cancel();
        return true;
    }
    // Escape first lets go of a selection in an editor, as editors elsewhere do.
    if (m_detail->clearEditorSelection())
        return true;
    goBack();
    return true;
}

bool InboxPopoverViewController::event(QEvent *event) {
    // Claims Escape in the detail before a host's shortcut (the window's Escape to close)
    // can take it.
    if (event->type() == QEvent::ShortcutOverride && handleDetailKey(static_cast<QKeyEvent *>(event), true)) {
        // An accepted ShortcutOverride makes Qt deliver the key as an ordinary press, which then
        // does the work in keyPressEvent().
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void InboxPopoverViewController::keyPressEvent(QKeyEvent *event) {
    if (handleDetailKey(event, false)) {
        event->accept();
        return;
    }
    // Without the keypad bit, the digits of the number pad count as well. On macOS, Qt reports the
    // Command key as ControlModifier by default.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if (!isShowingDetail() && mods == Qt::ControlModifier &&
        (event->key() == Qt::Key_1 || event->key() == Qt::Key_2)) {
        const int index = event->key() == Qt::Key_1 ? 0 : 1;
        m_list->filterControl()->setSelectedIndex(index);
        // The keys change what the list shows without moving the focus: say so.
        AccessibleRole::announce(m_footer->label(),
                                 m_list->filterControl()->buttons().at(index)->accessibleName());
        event->accept();
        return;
    }
    // Keys not used here go to the base class, which normally ignores them and so lets the parent
    // widget have them.
    QWidget::keyPressEvent(event);
}

void InboxPopoverViewController::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The colour is asked for at paint time, so a change of appearance takes effect with the next
    // repaint.
    painter.fillRect(rect(), BurrowlyTheme::background());
}

void InboxPopoverViewController::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Everyone else hears of the refresh; the panel syncs once, forced, after it.
    m_refreshingForShow = true;
    // The flag covers the notices sent before refresh() returns; one that comes later takes the
    // usual way through storeChanged().
    m_store->refresh(InboxStoreBridge::Notify::always);
    m_refreshingForShow = false;
    syncFromStore(true);
}

// --- List and detail ---------------------------------------------------------------------

void InboxPopoverViewController::rebuildListRows(const QList<InboxItem> &openItems) {
    const QList<InboxItem> &source = m_showAllItems ? m_store->items() : openItems;
    QList<InboxListRow> rows;
    rows.reserve(source.size());
    for (const InboxItem &item : source)
        rows.append(InboxListRow{item, m_store->displayStatus(item)});
    // The filter and the total go along even when there are rows, being the two inputs of
    // emptyState(): with nothing open and a total of 5, the empty list can offer 查看全部 (5).
    m_list->showRows(std::move(rows), m_showAllItems, m_store->items().size());
}

void InboxPopoverViewController::updateDetailView(const InboxItem &item, bool force) {
    const bool dispatching = m_store->isDispatching(item);
    const bool replying = m_store->replyingIds().contains(item.id);
    const InboxStatus displayStatus = m_store->displayStatus(item);
    // With no confirmation open the optional is empty and equals no id, so this is false.
    const bool confirming = m_session->confirmingItemId() == item.id;
    // Set before the signature test, because the signature covers just what lies below the bar.
    m_detail->showBar(item.conversationTitle, displayStatus);

    const QString signature = detailSignature(item, displayStatus, dispatching, replying, confirming);
    // An unchanged signature leaves the detail's widgets alone, so a store refresh doesn't disturb
    // someone typing a reply.
    if (!force && signature == m_lastRenderedDetailSignature)
        return;
    // Recorded for forced rebuilds too, so that the next unforced sync compares with what is
    // really on screen.
    m_lastRenderedDetailSignature = signature;

    InboxDetailContent content;
    content.item = item;
    content.displayStatus = displayStatus;
    content.dispatching = dispatching;
    content.replying = replying;
    content.confirming = confirming;
    // Note, reply text and mention come from the session and not from the old widgets, which is
    // how they outlast a rebuild.
    content.note = m_session->note(item.id);
    content.replyText = m_session->replyText(item);
    content.mention = m_session->mention(item.id);
    m_detail->rebuild(content);
}

// --- Session outcomes ---------------------------------------------------------------------

void InboxPopoverViewController::itemDismissed(const QString &id) {
    // The sync that follows the store's notice goes back to the list.
    if (m_selectedItemId == id) {
        // Reached only if the dismissed item is still the selected one; another item opened
        // meanwhile stays open.
        m_selectedItemId.reset();
        m_lastRenderedDetailSignature.clear();
    }
    // Scheduled for an unselected item as well, so that the rows and counts follow the dismissal.
    scheduleSync();
}

void InboxPopoverViewController::showAgentSetupDialog(const CLICommandResult &result) {
    // Any other setup value falls into the install wording, so the dialog should be asked for only
    // when one of the two is needed.
    const bool login = result.agentSetup() == CLICommandResult::AgentSetup::login;
    MessageDialogContent content;
    content.text = login ? u"登录 Claude Code"_s : u"安装 Claude Code"_s;
    content.informativeText = login ? u"在终端运行以下命令，完成登录后回来拟稿。"_s
                                    : u"在终端运行以下官方安装命令，安装完成后回来拟稿。"_s;
    // The same message is shown here and copied below, so the user gets exactly the command on
    // screen.
    content.accessoryText = result.message();
    content.buttons = {u"复制命令"_s, u"关闭"_s};
    // Index of 关闭 in the list above. The test for 0 below means 复制命令, so reordering the buttons
    // requires changing both numbers.
    content.escapeButton = 1;
    window()->activateWindow();
    if (MessageDialog::run(this, content) == 0) {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(result.message());
    }
}
