#pragma once

#include "model/InboxItem.h"
#include "store/CLICommandResult.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

class InboxStoreBridge;

// What the user is doing with the panel's items, apart from any widget: the note and reply
// text typed for each item, the mention choice, the item whose reply waits for
// confirmation, and the dispatch, send, confirm, cancel and dismiss flows that run the
// store's commands. The detail pane reports every edit as it happens; the panel shows
// what this holds and syncs when it announces a change.
//
// A command's outcome arrives after the store has refreshed and told its observers, so a
// completion changes nothing the next sync would rebuild from: it speaks through toasts,
// replaces the editor's text in place, or names the item that went away.
class InboxReplySession : public QObject {
    Q_OBJECT
public:
    // The store must outlive the session.
    explicit InboxReplySession(InboxStoreBridge *store, QObject *parent = nullptr);

    QString note(const QString &itemId) const { return m_noteEdits.value(itemId); }
    std::optional<QString> replyEdit(const QString &itemId) const;
    // The text the composer shows and a confirmation sends: the user's edit, else the
    // agent's draft, else nothing.
    QString replyText(const InboxItem &item) const;
    bool mention(const QString &itemId) const { return m_mentionFlags.value(itemId, true); }
    std::optional<QString> confirmingItemId() const { return m_confirmingItemId; }
    // Commands started here whose outcome has not arrived yet.
    int runsInFlight() const { return m_runsInFlight; }

    const QHash<QString, QString> &replyEdits() const { return m_replyEdits; }
    const QHash<QString, QString> &noteEdits() const { return m_noteEdits; }
    const QHash<QString, bool> &mentionFlags() const { return m_mentionFlags; }

    // The user's own edits, as the detail reports them.
    void setNote(const QString &itemId, const QString &text);
    void setReplyText(const QString &itemId, const QString &text);
    void setMention(const QString &itemId, bool on);

    // A draft that the agent has just written replaces what the user kept for that item.
    // Called on every sync with the store's items; the first sight of an item is no arrival.
    void takeArrivedDrafts(const QList<InboxItem> &items);

    // Each acts on the item as the user saw it when asking.
    void dispatch(const InboxItem &item);
    // Opens the confirmation for the item's text, or refuses empty text.
    void send(const InboxItem &item);
    void confirm(const InboxItem &item);
    void cancel();
    void dismiss(const InboxItem &item);
    // Leaving an item closes its confirmation without a word: the panel syncs by itself.
    void closeConfirmation() { m_confirmingItemId.reset(); }

Q_SIGNALS:
    // State the detail shows changed outside a store command: the panel syncs.
    void changed();
    void toastRequested(const QString &text, bool isError);
    // The shown reply text of an item changed under the user: the editor takes it as is.
    void replyTextReplaced(const QString &itemId, const QString &text);
    // A dispatch failed because the agent tool needs the user first.
    void agentSetupNeeded(const CLICommandResult &result);
    void itemDismissed(const QString &itemId);

private:
    std::optional<InboxItem> findItem(const QString &id) const;
    void replaceReplyEdit(const QString &itemId, const std::optional<QString> &text);
    // Runs the store command with a completion that is dropped once the session is gone.
    template <typename Start, typename Done> void track(Start start, Done done);

    InboxStoreBridge *const m_store;
    QHash<QString, QString> m_replyEdits;
    QHash<QString, QString> m_noteEdits;
    QHash<QString, bool> m_mentionFlags;
    // The agent's draft of each item as the last sync saw it: a change is a draft that
    // has just arrived.
    QHash<QString, std::optional<QString>> m_agentDraftsSeen;
    std::optional<QString> m_confirmingItemId;
    int m_runsInFlight = 0;
};
