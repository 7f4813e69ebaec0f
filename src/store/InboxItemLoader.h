#pragma once

#include "model/InboxItem.h"

#include <QList>
#include <QString>

// Reads the inbox items directory: every readable "*.json" item of format version 1,
// newest first. Files that cannot be read or decoded are skipped without a word; a
// missing directory is an empty inbox.
class InboxItemLoader {
public:
    InboxItemLoader() = delete;

    static QList<InboxItem> load(const QString &inboxItemsDir);

    // Stable: newer createdAt first, then greater id first; ties keep their order.
    static void sortNewestFirst(QList<InboxItem> &items);
    // Code-point order of the two texts (UTF-16 code-unit order differs above U+D7FF).
    static int compareCodePoints(const QString &a, const QString &b);
};
