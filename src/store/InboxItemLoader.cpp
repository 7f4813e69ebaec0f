#include "store/InboxItemLoader.h"

#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Moves surrogates above U+E000..U+FFFF so code units compare like the code points they
// encode.
inline int codePointRank(char16_t unit) {
    if (unit >= 0xD800 && unit < 0xE000)
        return unit + 0x2000;
    if (unit >= 0xE000)
        return unit - 0x800;
    return unit;
}

} // namespace

int InboxItemLoader::compareCodePoints(const QString &a, const QString &b) {
    const qsizetype common = std::min(a.size(), b.size());
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for (qsizetype i = 0; i < common; ++i) {
        if (pa[i] != pb[i])
            return codePointRank(pa[i].unicode()) < codePointRank(pb[i].unicode()) ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

namespace {

bool newerFirst(const InboxItem &a, const InboxItem &b) {
    const int byCreated = InboxItemLoader::compareCodePoints(a.createdAt, b.createdAt);
    if (byCreated != 0)
        return byCreated > 0;
    return InboxItemLoader::compareCodePoints(a.id, b.id) > 0;
}

} // namespace

bool InboxItemLoader::isUnchanged(const FileStamp &cached, const FileStamp &listed, ListDetail detail,
                                  qint64 startedNs) {
    if (detail == ListDetail::namesOnly)
        return cached.device == listed.device && cached.inode == listed.inode;
    return cached == listed && startedNs - listed.modifiedNs >= racyWindowNs;
}

std::optional<InboxItem> InboxItemLoader::decodeItem(const QByteArray &bytes) {
    std::optional<InboxItem> item = InboxItem::fromJsonBytes(bytes);
    if (!item || item->schemaVersion != 1)
        return std::nullopt;
    return item;
}

bool InboxItemLoader::reload(const QString &inboxItemsDir, ListDetail detail) {
    const qint64 startedNs = wallClockNs();
    m_filesRead = 0;
    // An empty path is the working directory, as for every other relative path here.
    const QString dirPath = inboxItemsDir.isEmpty() ? u"."_s : inboxItemsDir;
    const std::optional<QList<DirectoryEntry>> entries = listDirectory(dirPath, detail);
    if (!entries) {
        const bool changed = !m_items.isEmpty();
        m_files.clear();
        m_items.clear();
        return changed;
    }

    // The cache is updated in place: an unchanged file costs a look-up, not a copy.
    ++m_generation;
    bool changed = false;
    for (const DirectoryEntry &entry : *entries) {
        if (!entry.stamp || !entry.name.endsWith(u".json"))
            continue;
        auto file = m_files.find(entry.name);
        const bool wasCached = file != m_files.end();
        if (!wasCached)
            file = m_files.insert(entry.name, CachedFile{});
        file->seenIn = m_generation;
        if (wasCached && isUnchanged(file->stamp, *entry.stamp, detail, startedNs))
            continue;

        std::optional<InboxItem> item;
        file->stamp = *entry.stamp;
        if (std::optional<FileContents> contents = readRegularFile(dirPath + u'/' + entry.name, maxFileBytes)) {
            ++m_filesRead;
            // The stamp of what was read, should the file have changed since the listing.
            file->stamp = contents->stamp;
            item = decodeItem(contents->bytes);
        }
        if (item != file->item) {
            changed = true;
            file->item = std::move(item);
        }
    }
    // Gone, or no longer a regular file.
    for (auto file = m_files.begin(); file != m_files.end();) {
        if (file->seenIn == m_generation) {
            ++file;
            continue;
        }
        changed |= file->item.has_value();
        file = m_files.erase(file);
    }

    if (changed) {
        // Directory order, as a full read would see the files, so ties sort alike. The
        // order is found on pointers and each item copied once: items are large to move.
        QList<const InboxItem *> order;
        order.reserve(m_files.size());
        for (const DirectoryEntry &entry : *entries) {
            const auto file = m_files.constFind(entry.name);
            if (entry.stamp && file != m_files.cend() && file->item)
                order.append(&*file->item);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const InboxItem *a, const InboxItem *b) { return newerFirst(*a, *b); });
        QList<InboxItem> items;
        items.reserve(order.size());
        for (const InboxItem *item : std::as_const(order))
            items.append(*item);
        m_items = std::move(items);
    }
    return changed;
}

QList<InboxItem> InboxItemLoader::load(const QString &inboxItemsDir) {
    InboxItemLoader loader;
    loader.reload(inboxItemsDir);
    return loader.items();
}
