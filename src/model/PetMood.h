#pragma once

#include "model/DaemonHealthStatus.h"
#include "model/InboxItem.h"

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The mascot's one-word state. alert and drafted carry a count; the other cases do not
// (their count is always 0 and never compared).
struct PetMood {
    enum class Case { alert, drafted, idle, working, offline };

    Case kind = Case::idle;
    int count = 0;

    static PetMood alert(int count) { return {Case::alert, count}; }
    static PetMood drafted(int count) { return {Case::drafted, count}; }
    static PetMood idle() { return {Case::idle, 0}; }
    static PetMood working() { return {Case::working, 0}; }
    static PetMood offline() { return {Case::offline, 0}; }

    bool hasCount() const { return kind == Case::alert || kind == Case::drafted; }
    bool operator==(const PetMood &other) const {
        return kind == other.kind && (!hasCount() || count == other.count);
    }

    // "alert", "drafted", "idle", "working", "offline".
    QString caseName() const;
    // {"case": "alert", "count": 3}; "count" only for the counted cases.
    QJsonObject toJson() const;
};

// First rule wins: a dispatch in flight or a live agent run -> working; a new or failed
// item -> alert(open items); a drafted item -> drafted(drafted items); a health record
// with no connected space -> offline; otherwise idle (also without a health record).
// isRunning answers for the agent runs' and the daemon's pids.
PetMood derivePetMood(const QList<InboxItem> &items, const QSet<QString> &dispatchingIds,
                      const std::optional<DaemonHealthStatus> &health, const IsProcessRunning &isRunning);
