/*
 * Works out the texts, colours and enabled states of the inbox panel from the data passed in. The
 * functions keep no state between calls and touch no widgets; callers pass the current values and
 * apply the result. Some build on others, so that related places agree: cardTitleWeight() on
 * isUnreadAccent(), factsLine() on messageRange(), composerTitle() on hasNonEmptyDraft() and
 * composerState() on canSend(). Where several conditions hold at once, the order of the checks
 * decides which one is shown.
 */
#include "ui/inbox/InboxPanelRules.h"

#include "model/DateFormatters.h"
#include "platform/HotKeyGrabber.h"

using namespace Qt::StringLiterals;

namespace InboxPanelRules {

// The null check comes first because the next two branches read health. A connected space outranks
// the process flag, which matters only when none is connected.
ConnectionLine connectionLine(const std::optional<DaemonHealthStatus> &health, bool anySpaceConnected,
                              bool processAlive) {
    if (!health)
        return {Token::mutedForeground, u"等待守护进程状态"_s};
    if (anySpaceConnected)
        return {Token::success, health->primarySpaceName() + u" · 已连接"_s};
    if (processAlive)
        return {Token::warning, health->primarySpaceName() + u" · 重连中"_s};
    return {Token::destructive, u"后台服务未运行"_s};
}

// At most one banner is returned. A denied notification permission hides the connection banner
// even if no space is connected, and before any health status has arrived there is no banner at
// all.
std::optional<Banner> banner(const std::optional<DaemonHealthStatus> &health, bool anySpaceConnected) {
    if (!health)
        return std::nullopt;
    if (health->notifierAuthStatus == u"denied"_s) {
        return Banner{Token::warningBg, Token::warningText, u"系统通知权限未开启，点击跳转受限。"_s,
                      u"打开设置"_s, BannerAction::openNotificationSettings};
    }
    if (!anySpaceConnected) {
        // The reported error is preferred, with a general text if there is none.
        return Banner{Token::destructiveBg, Token::destructive,
                      health->firstError().value_or(u"SSE 实时通道当前未连接"_s), u"重启服务"_s,
                      BannerAction::restartDaemon};
    }
    return std::nullopt;
}

// With 3 open of 12 and an active hot key, the part after the shortcut reads " 唤出 · 待处理 3 / 共 12".
QString footerHint(qsizetype openCount, qsizetype allCount, bool hotKeyActive) {
    return HotKeyGrabber::displayShortcut + (hotKeyActive ? u" 唤出"_s : u" 未启用"_s) + u" · 待处理 "_s +
           QString::number(openCount) + u" / 共 "_s + QString::number(allCount);
}

// A count of 3 turns "待处理" into "待处理 (3)"; a count of 0 leaves the base title bare.
QString filterTitle(const QString &base, qsizetype count) {
    return count > 0 ? base + u" ("_s + QString::number(count) + u')' : base;
}

// The bell is shown in every mood. An alert differs by its sound waves and keeps the default eyes,
// while the other moods change only the eyes.
MouseDrawState headerMascot(const PetMood &mood) {
    MouseDrawState state;
    state.showBell = true;
    state.bellAngle = -0.35;
    state.showSoundWaves = false;
    state.waveAlpha = 0;
    switch (mood.kind) {
    case PetMood::Case::alert:
        state.showSoundWaves = true;
        state.waveAlpha = 0.95;
        break;
    case PetMood::Case::drafted:
        state.eyeExpression = MouseEyeExpression::happy;
        break;
    case PetMood::Case::idle:
        state.eyeExpression = MouseEyeExpression::normal;
        break;
    case PetMood::Case::working:
        state.eyeExpression = MouseEyeExpression::thinking;
        break;
    case PetMood::Case::offline:
        state.eyeExpression = MouseEyeExpression::sleepy;
        break;
    }
    return state;
}

// Goes by displayStatus and not by item.status, so the line agrees with the status the card is
// shown with. The item id ends the line in each case.
MetaLine cardMetaLine(const InboxItem &item, InboxStatus displayStatus) {
    switch (displayStatus) {
    case InboxStatus::drafted:
        return {u"草稿已就绪 · 点击审核发送 · "_s + item.id, Token::successText};
    case InboxStatus::dispatched:
        return {u"Agent 正在拟稿… · "_s + item.id, Token::warningText};
    case InboxStatus::failed:
        return {u"拟稿失败，可重试 · "_s + item.id, Token::destructive};
    // Naming these cases instead of writing a default lets a compiler warn when InboxStatus gains
    // a value that is not handled here.
    case InboxStatus::newItem:
    case InboxStatus::replied:
    case InboxStatus::dismissed:
        break;
    }
    return {item.spaceName + u" · #"_s + QString::number(item.lastNumber) + u" · "_s + item.id,
            Token::mutedForeground};
}

// Also decides the title weight below, so adding a status here makes its card titles bolder as
// well.
bool isUnreadAccent(InboxStatus displayStatus) {
    return displayStatus == InboxStatus::newItem || displayStatus == InboxStatus::drafted;
}

QFont::Weight cardTitleWeight(InboxStatus displayStatus) {
    return isUnreadAccent(displayStatus) ? QFont::DemiBold : QFont::Medium;
}

// InboxListRow caches and measures this text, and the list model compares it to tell whether card
// heights may change.
QString cardPreview(const InboxItem &item) {
    return item.senderSummary() + u": "_s + item.previewText();
}

QString cardAccessibleText(const InboxItem &item, InboxStatus displayStatus) {
    return item.conversationTitle + u", "_s + label(displayStatus) + u", "_s +
           DateFormatters::formatCompact(item.createdAt);
}

// With all items already shown there is nothing to switch to, so allCount is ignored and no button
// title is returned. Otherwise an allCount of 5 gives "查看全部 (5)", and 0 gives no title, which
// makes the empty state hide its button.
EmptyState emptyState(bool showAllItems, qsizetype allCount) {
    if (showAllItems) {
        return {u"Inbox 还是空的"_s, u"群里有人 @你 时，消息会自动收纳在这里，并可派给本地 Agent 拟稿。"_s,
                std::nullopt};
    }
    std::optional<QString> showAll;
    if (allCount > 0)
        showAll = u"查看全部 ("_s + QString::number(allCount) + u')';
    return {u"没有待处理的 @ 消息"_s, u"所有提醒都处理完啦。你可以切换查看历史记录，或发一条测试通知。"_s,
            showAll};
}

// Numbers 12 and 12 give "#12"; 12 and 15 give "#12–#15".
QString messageRange(const InboxItem &item) {
    if (item.firstNumber == item.lastNumber)
        return u"#"_s + QString::number(item.firstNumber);
    return u"#"_s + QString::number(item.firstNumber) + u"–#"_s + QString::number(item.lastNumber);
}

QString factsLine(const InboxItem &item) {
    return item.spaceName + u" · "_s + messageRange(item) + u" · "_s + item.id + u" · 收到于 "_s +
           DateFormatters::formatFull(item.createdAt);
}

// A message sent through an agent names the agent first and then the sender.
QString messageHeader(const InboxMessage &message) {
    const QString who =
        message.viaAgent ? *message.viaAgent + u" · "_s + message.senderName : message.senderName;
    return who + u"  #"_s + QString::number(message.number) + u"  "_s +
           DateFormatters::formatCompact(message.createdAt);
}

// A message that has only files still gets the placeholder: with a.png and b.pdf the result is
// "(无文字)", then a new line with "[附件: a.png、b.pdf]". Only white space at the ends is trimmed, so
// line breaks inside the text survive.
QString messageBody(const InboxMessage &message) {
    QString body = message.text.trimmed();
    if (body.isEmpty())
        body = u"(无文字)"_s;
    if (!message.fileNames.isEmpty())
        body += u"\n[附件: "_s + message.fileNames.join(u"、"_s) + u']';
    return body;
}

QString summaryHeader(const InboxAgentRun &agent) {
    return agent.model ? u"Agent 摘要 · "_s + *agent.model : u"Agent 摘要"_s;
}

QString repliedLabel(const InboxReply &reply) {
    return u"已回复 · #"_s + QString::number(reply.messageNumber) + u" · "_s +
           DateFormatters::formatFull(reply.sentAt);
}

// Both conditions are needed: a stored reply is not shown while the item has another status, and
// the status alone has no reply to show.
bool showsRepliedSection(const InboxItem &item) {
    return item.reply.has_value() && item.status == InboxStatus::replied;
}

// Each optional is tested before it is read. White space counts as a draft here, although
// canSend() would refuse to send it.
bool hasNonEmptyDraft(const InboxItem &item) {
    return item.agent && item.agent->draft && !item.agent->draft->isEmpty();
}

// The variant depends on hasDraft alone, so the button keeps its look while dispatching and only
// its title changes.
DispatchButton dispatchButton(bool hasDraft, bool dispatching) {
    const PillButton::Variant variant =
        hasDraft ? PillButton::Variant::secondary : PillButton::Variant::tinted;
    if (dispatching)
        return {u"Agent 拟稿中…"_s, variant};
    return {hasDraft ? u"重新拟稿"_s : u"派给 Agent 拟稿"_s, variant};
}

// Two calls give equal strings when all nine parts are equal, so a field that is not listed counts
// only if updatedAt changes with it. A missing draft and an empty one look the same. Without
// agent, reply or activity the string ends in "false|false|normal|||-1".
QString detailSignature(const InboxItem &item, InboxStatus displayStatus, bool dispatching, bool replying,
                        bool confirming) {
    const auto flag = [](bool value) { return value ? u"true"_s : u"false"_s; };
    const QString draft = item.agent ? item.agent->draft.value_or(QString()) : QString();
    const QString error = item.agent ? item.agent->error.value_or(QString()) : QString();
    const QString replyNumber = item.reply ? QString::number(item.reply->messageNumber) : u"-1"_s;
    return QStringList{item.id,
                       item.updatedAt,
                       rawValue(displayStatus),
                       flag(dispatching),
                       flag(replying),
                       confirming ? u"confirm"_s : u"normal"_s,
                       draft,
                       error,
                       replyNumber}
        .join(u'|');
}

QString composerTitle(const InboxItem &item) {
    return hasNonEmptyDraft(item) ? u"回复草稿（可修改后发送）"_s : u"回复内容"_s;
}

// The user's edit wins even when it is an empty string, so a cleared editor does not fill up with
// the draft again.
QString initialReplyText(const InboxItem &item, const std::optional<QString> &edit) {
    if (edit)
        return *edit;
    if (item.agent && item.agent->draft)
        return *item.agent->draft;
    return {};
}

// Text made up of white space only counts as empty.
bool canSend(const QString &text, bool dispatching, bool replying) {
    return !dispatching && !replying && !text.trimmed().isEmpty();
}

// Replying disables every control. Dispatching alone disables all but the confirm button, which
// depends on replying only. An item already dismissed cannot be dismissed again, and its button
// title says so.
ComposerState composerState(const InboxItem &item, bool dispatching, bool replying,
                            const QString &replyText) {
    const bool idle = !dispatching && !replying;
    ComposerState state;
    state.editorEnabled = idle;
    state.mentionEnabled = idle;
    state.confirmEnabled = !replying;
    state.dismissEnabled = idle && item.status != InboxStatus::dismissed;
    state.sendEnabled = canSend(replyText, dispatching, replying);
    state.dismissTitle = item.status == InboxStatus::dismissed ? u"已忽略"_s : u"忽略"_s;
    state.sendTitle = replying ? u"发送中…"_s : u"发送回复"_s;
    state.confirmTitle = replying ? u"发送中…"_s : u"确认发送"_s;
    return state;
}

// Names the conversation so that the user can see where the reply will go before confirming.
QString confirmPrompt(const InboxItem &item) {
    return u"确认以你的身份发送到「"_s + item.conversationTitle + u"」？"_s;
}

} // namespace InboxPanelRules
