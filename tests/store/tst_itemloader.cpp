#include "store/InboxItemLoader.h"

#include "StoreFixtures.h"
#include "TestSupport.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace storefixtures;

namespace {

QStringList idsOf(const QList<InboxItem> &items) {
    QStringList ids;
    for (const InboxItem &item : items)
        ids.append(item.id);
    return ids;
}

// Moves a file's modification time an hour back, out of the loader's racy window; its
// change time stays recent, as it would after any real write.
bool age(const QString &path) {
    struct timespec times[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 3600, 0}};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool rewriteInPlace(const QString &path, const QByteArray &bytes) {
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.resize(0) && file.write(bytes) == bytes.size();
}

QByteArray padded(const QJsonObject &object, qint64 size) {
    QByteArray bytes = storefixtures::bytes(object);
    bytes.append(QByteArray(size - bytes.size(), ' '));
    return bytes;
}

} // namespace

class TestItemLoader : public QObject {
    Q_OBJECT

    QTemporaryDir m_root;
    StateTree m_tree;

    QString path(const QString &name) const { return m_tree.itemsDir() + u'/' + name; }

private Q_SLOTS:
    void init() {
        static int n = 0;
        m_tree = StateTree{m_root.filePath(u"home%1"_s.arg(++n))};
        QVERIFY(m_tree.makeItemsDir());
        QVERIFY(m_tree.writeItem(item(u"a"_s, u"2025-01-02T10:00:00Z"_s)));
        QVERIFY(m_tree.writeItem(item(u"b"_s, u"2025-01-01T10:00:00Z"_s)));
    }

    // Old files are served from memory; recently modified ones are read again each time,
    // because a same-size rewrite within one clock tick would leave their stamp as it was.
    void readsOnlyWhatMayHaveChanged() {
        InboxItemLoader loader;
        QVERIFY(loader.reload(m_tree.itemsDir()));
        QCOMPARE(loader.filesReadByLastReload(), 2);

        QVERIFY(!loader.reload(m_tree.itemsDir()));
        QCOMPARE(loader.filesReadByLastReload(), 2);

        QVERIFY(age(path(u"a.json"_s)));
        QVERIFY(age(path(u"b.json"_s)));
        QVERIFY(!loader.reload(m_tree.itemsDir()));
        QCOMPARE(loader.filesReadByLastReload(), 2);
        QVERIFY(!loader.reload(m_tree.itemsDir()));
        QCOMPARE(loader.filesReadByLastReload(), 0);
        QCOMPARE(idsOf(loader.items()), (QStringList{u"a"_s, u"b"_s}));
    }

    void changesSeenOnTheNextReload_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("titleOfA");
        QTest::newRow("same-size rewrite in place") << u"rewrite"_s << QStringList{u"a"_s, u"b"_s} << u"发布日程"_s;
        // The stamp keeps the old modification time: only the change time tells.
        QTest::newRow("same-size rewrite, time put back") << u"rewrite-aged"_s << QStringList{u"a"_s, u"b"_s}
                                                          << u"发布日程"_s;
        QTest::newRow("replaced by rename") << u"rename"_s << QStringList{u"a"_s, u"b"_s} << u"发布日程"_s;
        QTest::newRow("deleted") << u"delete"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("corrupt rewrite") << u"corrupt"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("wrong format version") << u"version"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a directory") << u"directory"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a FIFO") << u"fifo"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a link to /dev/zero") << u"zero"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a dangling link") << u"dangling"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("grown past the cap") << u"oversize"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("grown to exactly the cap") << u"at-cap"_s << QStringList{u"a"_s, u"b"_s} << u"发布日程"_s;
        QTest::newRow("new file") << u"new"_s << QStringList{u"c"_s, u"a"_s, u"b"_s} << u"发布计划"_s;
        QTest::newRow("unreadable") << u"unreadable"_s << QStringList{u"b"_s} << QString();
    }

    void changesSeenOnTheNextReload() {
        QFETCH(QString, change);
        QFETCH(QStringList, ids);
        QFETCH(QString, titleOfA);
        const QString a = path(u"a.json"_s);
        QVERIFY(age(a));
        QVERIFY(age(path(u"b.json"_s)));
        InboxItemLoader loader;
        loader.reload(m_tree.itemsDir());
        QVERIFY(!loader.reload(m_tree.itemsDir()));
        QCOMPARE(loader.filesReadByLastReload(), 0);

        QJsonObject retitled = item(u"a"_s, u"2025-01-02T10:00:00Z"_s);
        retitled[u"conversationTitle"_s] = u"发布日程"_s; // as many bytes as before
        const QByteArray bytes = storefixtures::bytes(retitled);
        QCOMPARE(bytes.size(), QFile(a).size());
        if (change == u"rewrite") {
            QVERIFY(rewriteInPlace(a, bytes));
        } else if (change == u"rewrite-aged") {
            QVERIFY(rewriteInPlace(a, bytes));
            QVERIFY(age(a));
        } else if (change == u"rename") {
            QVERIFY(testsupport::writeFileAtomically(a, bytes));
            QVERIFY(age(a));
        } else if (change == u"delete") {
            QVERIFY(QFile::remove(a));
        } else if (change == u"corrupt") {
            QVERIFY(rewriteInPlace(a, "{\"schemaVersion\":1,\"id\":"));
        } else if (change == u"version") {
            QJsonObject v2 = item(u"a"_s, u"2025-01-02T10:00:00Z"_s);
            v2[u"schemaVersion"_s] = 2;
            QVERIFY(rewriteInPlace(a, storefixtures::bytes(v2)));
        } else if (change == u"directory") {
            QVERIFY(QFile::remove(a));
            QVERIFY(QDir().mkdir(a));
        } else if (change == u"fifo") {
            QVERIFY(QFile::remove(a));
            QCOMPARE(::mkfifo(QFile::encodeName(a).constData(), 0600), 0);
        } else if (change == u"zero" || change == u"dangling") {
            QVERIFY(QFile::remove(a));
            QVERIFY(QFile::link(change == u"zero" ? u"/dev/zero"_s : m_tree.itemsDir() + u"/nowhere"_s, a));
        } else if (change == u"oversize" || change == u"at-cap") {
            const qint64 size = InboxItemLoader::maxFileBytes + (change == u"oversize" ? 1 : 0);
            QVERIFY(rewriteInPlace(a, padded(retitled, size)));
        } else if (change == u"new") {
            QVERIFY(m_tree.writeItem(item(u"c"_s, u"2025-01-03T10:00:00Z"_s)));
        } else if (change == u"unreadable") {
            if (::geteuid() == 0)
                QSKIP("permissions do not stop root");
            QVERIFY(QFile::setPermissions(a, QFileDevice::WriteOwner));
        }

        QVERIFY(loader.reload(m_tree.itemsDir()));
        QCOMPARE(idsOf(loader.items()), ids);
        if (!titleOfA.isEmpty())
            QCOMPARE(loader.items().at(ids.indexOf(u"a"_s)).conversationTitle, titleOfA);
        // Whatever the way there, the result is what a fresh read sees.
        QCOMPARE(loader.items(), InboxItemLoader::load(m_tree.itemsDir()));
    }

    // What a directory event can report: names added, removed or replaced. A rewrite in
    // place is not among them and waits for the next full look.
    void namesOnlySeesWhatADirectoryEventReports_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("titleOfA");
        QTest::newRow("rewrite in place, left for later") << u"rewrite"_s << QStringList{u"a"_s, u"b"_s} << u"发布计划"_s;
        QTest::newRow("replaced by rename") << u"rename"_s << QStringList{u"a"_s, u"b"_s} << u"发布日程"_s;
        QTest::newRow("new file") << u"new"_s << QStringList{u"c"_s, u"a"_s, u"b"_s} << u"发布计划"_s;
        QTest::newRow("deleted") << u"delete"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a FIFO") << u"fifo"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a link to /dev/zero") << u"zero"_s << QStringList{u"b"_s} << QString();
        QTest::newRow("replaced by a link to another item")
            << u"link"_s << QStringList{u"b"_s, u"b"_s} << QString();
    }

    void namesOnlySeesWhatADirectoryEventReports() {
        QFETCH(QString, change);
        QFETCH(QStringList, ids);
        QFETCH(QString, titleOfA);
        const QString a = path(u"a.json"_s);
        InboxItemLoader loader;
        loader.reload(m_tree.itemsDir());
        QJsonObject retitled = item(u"a"_s, u"2025-01-02T10:00:00Z"_s);
        retitled[u"conversationTitle"_s] = u"发布日程"_s;
        const QByteArray bytes = storefixtures::bytes(retitled);
        if (change == u"rewrite") {
            QVERIFY(rewriteInPlace(a, bytes));
        } else if (change == u"rename") {
            QVERIFY(testsupport::writeFileAtomically(a, bytes));
        } else if (change == u"new") {
            QVERIFY(m_tree.writeItem(item(u"c"_s, u"2025-01-03T10:00:00Z"_s)));
        } else if (change == u"delete") {
            QVERIFY(QFile::remove(a));
        } else if (change == u"fifo") {
            QVERIFY(QFile::remove(a));
            QCOMPARE(::mkfifo(QFile::encodeName(a).constData(), 0600), 0);
        } else if (change == u"zero" || change == u"link") {
            QVERIFY(QFile::remove(a));
            QVERIFY(QFile::link(change == u"zero" ? u"/dev/zero"_s : path(u"b.json"_s), a));
        }

        QCOMPARE(loader.reload(m_tree.itemsDir(), ListDetail::namesOnly), change != u"rewrite");
        QCOMPARE(idsOf(loader.items()), ids);
        if (!titleOfA.isEmpty())
            QCOMPARE(loader.items().at(ids.indexOf(u"a"_s)).conversationTitle, titleOfA);
        // The next full look agrees with a fresh read, the rewrite included.
        loader.reload(m_tree.itemsDir());
        QCOMPARE(loader.items(), InboxItemLoader::load(m_tree.itemsDir()));
    }

    void missingDirectoryIsAnEmptyInbox() {
        InboxItemLoader loader;
        QVERIFY(loader.reload(m_tree.itemsDir()));
        QVERIFY(QDir(m_tree.itemsDir()).removeRecursively());
        QVERIFY(loader.reload(m_tree.itemsDir()));
        QVERIFY(loader.items().isEmpty());
        QVERIFY(!loader.reload(m_tree.itemsDir()));
        QVERIFY(m_tree.makeItemsDir());
        QVERIFY(m_tree.writeItem(item(u"c"_s, u"2025-01-03T10:00:00Z"_s)));
        QVERIFY(loader.reload(m_tree.itemsDir()));
        QCOMPARE(idsOf(loader.items()), QStringList{u"c"_s});
    }

    // A long random walk of the changes the daemon (or anything else) may make: after
    // every step the remembering loader agrees with a fresh read, and says "changed"
    // exactly when the list differs from the one before.
    void agreesWithAFreshReadAfterEveryStep() {
        QRandomGenerator random(20261216);
        InboxItemLoader loader;
        loader.reload(m_tree.itemsDir());
        QList<InboxItem> before = loader.items();
        const QStringList statuses{u"new"_s, u"drafted"_s, u"replied"_s, u"dismissed"_s};
        for (int step = 0; step < 300; ++step) {
            const QString id = u"i%1"_s.arg(random.bounded(12));
            const QString file = path(id + u".json"_s);
            QJsonObject object = item(id, u"2025-01-0%1T10:00:00Z"_s.arg(1 + random.bounded(9)),
                                      statuses.at(random.bounded(statuses.size())));
            switch (random.bounded(7)) {
            case 0: QVERIFY(testsupport::writeFileAtomically(file, storefixtures::bytes(object))); break;
            case 1: QVERIFY(rewriteInPlace(file, storefixtures::bytes(object))); break;
            case 2: QFile::remove(file); break;
            case 3: QVERIFY(rewriteInPlace(file, "not json")); break;
            case 4: if (QFile::exists(file)) QVERIFY(age(file)); break;
            case 5: QVERIFY(rewriteInPlace(file, storefixtures::bytes(object)) && age(file)); break;
            default: break; // nothing changed
            }
            const bool changed = loader.reload(m_tree.itemsDir());
            const QList<InboxItem> fresh = InboxItemLoader::load(m_tree.itemsDir());
            QCOMPARE(loader.items(), fresh);
            QCOMPARE(changed, fresh != before);
            before = fresh;
        }
    }
};

QTEST_GUILESS_MAIN(TestItemLoader)
#include "tst_itemloader.moc"
