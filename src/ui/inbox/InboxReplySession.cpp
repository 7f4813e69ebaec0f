#include "ui/inbox/InboxReplySession.h"

#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxPanelRules.h"

#include <QPointer>

using namespace Qt::StringLiterals;

InboxReplySession::InboxReplySession(InboxStoreBridge *store, QObject *parent)
    : QObject(parent)
    , m_store(store) {}

std::optional<QString> InboxReplySession::replyEdit(const QString &itemId) const {
    const auto edit = m_replyEdits.constFind(itemId);
    if (edit == m_replyEdits.cend())
        return std::nullopt;
    return *edit;
}

QString InboxReplySession::replyText(const InboxItem &item) const {
    return InboxPanelRules::initialReplyText(item, replyEdit(item.id));
}

void InboxReplySession::setNote(const QString &itemId, const QString &text) {
    m_noteEdits.insert(itemId, text);
}

void InboxReplySession::setReplyText(const QString &itemId, const QString &text) {
    m_replyEdits.insert(itemId, text);
}

void InboxReplySession::setMention(const QString &itemId, bool on) {
    m_mentionFlags.insert(itemId, on);
}

std::optional<InboxItem> InboxReplySession::findItem(const QString &id) const {
    // Exactly this id: the store's look-up also takes a prefix, which could find another.
    for (const InboxItem &item : m_store->items()) {
        if (item.id == id)
            return item;
    }
    return std::nullopt;
}

void InboxReplySession::replaceReplyEdit(const QString &itemId, const std::optional<QString> &text) {
    const std::optional<InboxItem> item = findItem(itemId);
    const QString before = item ? replyText(*item) : QString();
    if (text)
        m_replyEdits.insert(itemId, *text);
    else
        m_replyEdits.remove(itemId);
    const QString after = item ? replyText(*item) : QString();
    if (item && after != before)
        Q_EMIT replyTextReplaced(itemId, after);
}

void InboxReplySession::takeArrivedDrafts(const QList<InboxItem> &items) {
    // The agent usually finishes well after the dispatch command has answered, so its draft
    // may arrive with any refresh; the editor's older text must not stay over it.
    QHash<QString, std::optional<QString>> seen;
    seen.reserve(items.size());
    for (const InboxItem &item : items) {
        const std::optional<QString> draft = item.agent ? item.agent->draft : std::nullopt;
        seen.insert(item.id, draft);
        const auto before = m_agentDraftsSeen.constFind(item.id);
        if (!draft || before == m_agentDraftsSeen.cend() || *before == draft)
            continue;
        m_replyEdits.insert(item.id, *draft);
        Q_EMIT replyTextReplaced(item.id, *draft);
    }
    m_agentDraftsSeen = std::move(seen);
}

template <typename Start, typename Done> void InboxReplySession::track(Start start, Done done) {
    const QPointer<InboxReplySession> self(this);
    start([self, done](const CLICommandResult &result) {
        if (!self)
            return;
        --self->m_runsInFlight;
        done(result);
    });
    // Counted once the store has announced the start: that announcement is the run's first
    // sync, and only the outcome's are to be folded into one.
    ++m_runsInFlight;
}

void InboxReplySession::dispatch(const InboxItem &item) {
    const QString itemId = item.id;
    const QString note = m_noteEdits.value(itemId);
    m_confirmingItemId.reset();
    Q_EMIT toastRequested(u"正在准备拟稿…"_s, false);
    track([&](InboxStoreBridge::Completion completion) { m_store->dispatchItem(itemId, note, completion); },
          [this, itemId](const CLICommandResult &result) {
              if (result.ok) {
                  // The draft the store holds now, even an earlier one the agent is about to
                  // replace, is what the user reviews next.
                  const std::optional<InboxItem> updated = findItem(itemId);
                  if (updated && updated->agent && updated->agent->draft)
                      replaceReplyEdit(itemId, *updated->agent->draft);
                  Q_EMIT toastRequested(u"Agent 草稿已就绪，请审阅后发送"_s, false);
              } else if (result.agentSetup() != CLICommandResult::AgentSetup::none) {
                  Q_EMIT agentSetupNeeded(result);
              } else {
                  Q_EMIT toastRequested(result.message(), true);
              }
          });
}

void InboxReplySession::send(const InboxItem &item) {
    if (replyText(item).trimmed().isEmpty()) {
        Q_EMIT toastRequested(u"请先生成草稿或输入回复内容"_s, true);
        return;
    }
    // The edit keeps the text as typed; only what goes out is trimmed.
    m_confirmingItemId = item.id;
    Q_EMIT changed();
}

void InboxReplySession::confirm(const InboxItem &item) {
    const QString itemId = item.id;
    const QString text = replyText(item).trimmed();
    if (text.isEmpty()) {
        Q_EMIT toastRequested(u"回复内容不能为空"_s, true);
        return;
    }
    const bool mentionOn = mention(itemId);
    m_confirmingItemId.reset();
    const QString title = item.conversationTitle;
    Q_EMIT toastRequested(u"正在发送到「"_s + title + u"」…"_s, false);
    // The store announces the start, and that sync closes the bar.
    track(
        [&](InboxStoreBridge::Completion completion) {
            m_store->replyItem(itemId, text, mentionOn, completion);
        },
        [this, itemId, title](const CLICommandResult &result) {
            if (result.ok) {
                replaceReplyEdit(itemId, std::nullopt);
                Q_EMIT toastRequested(u"已回复到「"_s + title + u"」"_s, false);
            } else {
                Q_EMIT toastRequested(result.message(), true);
            }
        });
}

void InboxReplySession::cancel() {
    m_confirmingItemId.reset();
    Q_EMIT changed();
}

void InboxReplySession::dismiss(const InboxItem &item) {
    const QString itemId = item.id;
    track([&](InboxStoreBridge::Completion completion) { m_store->dismissItem(itemId, completion); },
          [this, itemId](const CLICommandResult &result) {
              if (!result.ok) {
                  Q_EMIT toastRequested(result.message(), true);
                  return;
              }
              if (m_confirmingItemId == itemId)
                  m_confirmingItemId.reset();
              Q_EMIT toastRequested(u"已忽略 "_s + itemId, false);
              Q_EMIT itemDismissed(itemId);
          });
}
