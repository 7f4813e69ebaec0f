#pragma once

#include "model/DaemonHealthStatus.h"
#include "model/InboxItem.h"
#include "model/PetMood.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseDrawState.h"
#include "ui/theme/PillButton.h"

#include <QFont>
#include <QString>

#include <optional>

// The inbox panel's tables: which text, colour and state each part shows for the store's
// data. Plain functions of their inputs, so every widget that shows one of them and
// every test that checks one agree on a single answer.
namespace InboxPanelRules {

using Token = BurrowlyTheme::Token;

// --- Frame ---------------------------------------------------------------------------

struct ConnectionLine {
    Token dot;
    QString text;
    bool operator==(const ConnectionLine &) const = default;
};
// anySpaceConnected and processAlive are the store's cached answers for the health record.
ConnectionLine connectionLine(const std::optional<DaemonHealthStatus> &health, bool anySpaceConnected,
                              bool processAlive);

enum class BannerAction { openNotificationSettings, restartDaemon };
struct Banner {
    Token fill;
    Token textColor;
    QString text;
    QString buttonTitle;
    BannerAction action;
    bool operator==(const Banner &) const = default;
};
// Permission comes first: without it the user sees nothing, connected or not.
std::optional<Banner> banner(const std::optional<DaemonHealthStatus> &health, bool anySpaceConnected);

QString footerHint(qsizetype openCount, qsizetype allCount, bool hotKeyActive = true);
// "待处理 (3)", or the bare title when there is nothing to count.
QString filterTitle(const QString &base, qsizetype count);
MouseDrawState headerMascot(const PetMood &mood);

inline const QString petButtonToolTip = QStringLiteral("开启或隐藏桌面小鼠宠物（默认仅显示菜单栏图标）");
inline const QString dockToolTip =
    QStringLiteral("开启后在程序坞（Dock）显示 Burrowly 摇铃小鼠图标，点击即可打开面板");

// --- List ----------------------------------------------------------------------------

struct MetaLine {
    QString text;
    Token color;
    bool operator==(const MetaLine &) const = default;
};
MetaLine cardMetaLine(const InboxItem &item, InboxStatus displayStatus);
// New and drafted items ask for the user; only their titles are set heavier.
bool isUnreadAccent(InboxStatus displayStatus);
QFont::Weight cardTitleWeight(InboxStatus displayStatus);
// "who: what", the card's two-line preview.
QString cardPreview(const InboxItem &item);
// What a screen reader says for a card.
QString cardAccessibleText(const InboxItem &item, InboxStatus displayStatus);

struct EmptyState {
    QString title;
    QString description;
    // "查看全部 (n)", offered only on the open filter when the store has items at all.
    std::optional<QString> showAllTitle;
    bool operator==(const EmptyState &) const = default;
};
EmptyState emptyState(bool showAllItems, qsizetype allCount);

// --- Detail --------------------------------------------------------------------------

// "space · #a–#b · id · 收到于 MM-dd HH:mm".
QString factsLine(const InboxItem &item);
QString messageRange(const InboxItem &item);
QString messageHeader(const InboxMessage &message);
QString messageBody(const InboxMessage &message);
QString summaryHeader(const InboxAgentRun &agent);
QString repliedLabel(const InboxReply &reply);
// The replied section replaces the dispatch card and composer only once the store says so.
bool showsRepliedSection(const InboxItem &item);
bool hasNonEmptyDraft(const InboxItem &item);

struct DispatchButton {
    QString title;
    PillButton::Variant variant;
    bool operator==(const DispatchButton &) const = default;
};
DispatchButton dispatchButton(bool hasDraft, bool dispatching);

// The fingerprint of everything the detail below its bar shows, apart from the user's
// own input; the detail is rebuilt only when it changes.
QString detailSignature(const InboxItem &item, InboxStatus displayStatus, bool dispatching, bool replying,
                        bool confirming);

// --- Composer ------------------------------------------------------------------------

QString composerTitle(const InboxItem &item);
// The user's edit when there is one, else the agent's draft, else nothing.
QString initialReplyText(const InboxItem &item, const std::optional<QString> &edit);

struct ComposerState {
    bool editorEnabled = false;
    bool mentionEnabled = false;
    bool confirmEnabled = false;
    bool dismissEnabled = false;
    bool sendEnabled = false;
    QString dismissTitle;
    QString sendTitle;
    QString confirmTitle;
    bool operator==(const ComposerState &) const = default;
};
ComposerState composerState(const InboxItem &item, bool dispatching, bool replying, const QString &replyText);
// Whether text typed now may be sent: something left after trimming, no command in flight.
bool canSend(const QString &text, bool dispatching, bool replying);
QString confirmPrompt(const InboxItem &item);

} // namespace InboxPanelRules
