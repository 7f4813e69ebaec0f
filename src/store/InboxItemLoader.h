#pragma once

#include "model/InboxItem.h"
#include "platform/FileAccess.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// Reads the inbox items directory: every readable "*.json" item of format version 1,
// newest first (newer createdAt, then greater id; full ties keep directory order). Files
// that cannot be read or decoded are skipped without a word; a missing directory is an
// empty inbox.
//
// A loader remembers each file's stamp with what it decoded, so a reload reads only the
// files that changed: an idle inbox of thousands of items costs a directory listing.
// What it returns is always what a full read would return.
class InboxItemLoader {
public:
    // An item, status or configuration file larger than this is unreadable, never loaded.
    static constexpr qint64 maxFileBytes = 16 * 1024 * 1024;
    // A file modified this close to the reload's start is read again whatever its stamp:
    // a same-size rewrite within one tick of the file system's clock leaves the stamp
    // as it was.
    static constexpr qint64 racyWindowNs = 2'000'000'000;

    // Brings items() up to date with the directory; true when they changed. With
    // ListDetail::namesOnly only files added, removed or replaced since the last reload are
    // read: what a directory watch reports, at a fraction of the cost of a full look.
    bool reload(const QString &inboxItemsDir, ListDetail detail = ListDetail::stamps);
    const QList<InboxItem> &items() const { return m_items; }
    // Files actually read and decoded by the last reload.
    int filesReadByLastReload() const { return m_filesRead; }

    // One full read, nothing remembered.
    static QList<InboxItem> load(const QString &inboxItemsDir);

    // Code-point order of the two texts (UTF-16 code-unit order differs above U+D7FF).
    static int compareCodePoints(const QString &a, const QString &b);

private:
    struct CachedFile {
        FileStamp stamp;
        std::optional<InboxItem> item;
        quint64 seenIn = 0;
    };
    static std::optional<InboxItem> decodeItem(const QByteArray &bytes);
    static bool isUnchanged(const FileStamp &cached, const FileStamp &listed, ListDetail detail, qint64 startedNs);

    QHash<QString, CachedFile> m_files;
    QList<InboxItem> m_items;
    quint64 m_generation = 0;
    int m_filesRead = 0;
};
