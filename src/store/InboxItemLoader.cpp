#include "store/InboxItemLoader.h"

#include <QDir>
#include <QFile>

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

void InboxItemLoader::sortNewestFirst(QList<InboxItem> &items) {
    std::stable_sort(items.begin(), items.end(), [](const InboxItem &a, const InboxItem &b) {
        const int byCreated = compareCodePoints(a.createdAt, b.createdAt);
        if (byCreated != 0)
            return byCreated > 0;
        return compareCodePoints(a.id, b.id) > 0;
    });
}

QList<InboxItem> InboxItemLoader::load(const QString &inboxItemsDir) {
    // An empty path is the working directory, as for every other relative path here.
    const QDir dir(inboxItemsDir.isEmpty() ? u"."_s : inboxItemsDir);
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    QList<InboxItem> items;
    items.reserve(names.size());
    for (const QString &name : names) {
        if (!name.endsWith(u".json"))
            continue;
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            continue;
        std::optional<InboxItem> item = InboxItem::fromJsonBytes(bytes);
        if (!item || item->schemaVersion != 1)
            continue;
        items.append(std::move(*item));
    }
    sortNewestFirst(items);
    return items;
}
