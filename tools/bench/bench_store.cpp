// Measures the inbox store on realistic state trees and prints the figures:
//   - a full refresh (every item new to the store), a refresh over unchanged files, and
//     `cat` of the same files as the floor any reader pays for the I/O, for 1 000 and
//     10 000 items (medians, with ratios). "Unchanged" is the idle case, files last
//     written long ago; "just written" is every file modified within the last 2 s, which
//     the store reads again each time however their stamps look;
//   - the delay from renaming a new item file into the watched directory to the
//     observer call (median and spread over 50 renames).
// Not a test: it asserts nothing and never fails on a slow machine.

#include "store/InboxStoreBridge.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;

// Reads a steady clock, so a change of the system time during a run cannot distort a figure. The
// result keeps fractions: 1 500 microseconds come back as 1.5.
double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the list by value because it sorts it, which leaves the caller's order alone. An even
// count averages the two middle values: 1, 2, 4, 9 gives 3. The list must not be empty, since n /
// 2 - 1 would then be index -1.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double percentile(QList<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[qsizetype(p * double(values.size() - 1))];
}

const QStringList senders = {u"林夕"_s, u"周远"_s, u"阿青"_s, u"苏禾"_s, u"构建机器人"_s};
const QStringList phrases = {u"@你 周五能发版吗？回归测试还剩两项没跑完。"_s,
                             u"测试报告在这里，麻烦看下，有问题直接在文档里评论。"_s,
                             u"下周起 /v2/orders 的分页参数改名为 cursor，旧参数会保留两周。"_s,
                             u"客户端这边要跟着改吗？移动端的排期能对一下吗？"_s,
                             u"main 分支构建失败：lint 检查未通过，请相关同学尽快处理。"_s};
const QStringList statuses = {u"new"_s,     u"dispatched"_s, u"drafted"_s,
                              u"replied"_s, u"dismissed"_s,  u"failed"_s};

// Works in UTC with milliseconds. Each call reads the clock again, so two stamps built from the
// same age can differ slightly.
QString isoAt(qint64 secondsAgo) {
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

// Everything but the times follows from the index and the state of the generator, so the same seed
// and the same order of calls give the same items. Adding or moving a draw changes every item
// after it.
QJsonObject makeItem(int index, QRandomGenerator &random) {
    // Pads to six digits, so 42 becomes bench-000042. A larger index is not cut: 1000000 gives
    // bench-1000000.
    const QString id = u"bench-%1"_s.arg(index, 6, 10, QLatin1Char('0'));
    const QString status = statuses[random.bounded(int(statuses.size()))];
    // Items lie 97 s apart with less than 60 s of jitter, so a higher index is older: index 10 is
    // 970 to 1 029 s old, index 11 at least 1 067 s.
    const qint64 age = qint64(index) * 97 + random.bounded(60);
    const int messageCount = 1 + random.bounded(4);
    QJsonArray messages;
    for (int m = 0; m < messageCount; ++m) {
        QJsonArray files;
        // About one message in five carries an attachment; the others keep an empty array, so the
        // key is present either way.
        if (random.bounded(5) == 0)
            files.append(u"附件-%1.pdf"_s.arg(m));
        QString text;
        // The number of phrases, 1 to 3, is drawn once in the loop's initialiser. Drawn in the
        // condition, it would change on each pass.
        for (int p = 0, parts = 1 + random.bounded(3); p < parts; ++p)
            text += phrases[random.bounded(int(phrases.size()))] + u"\n"_s;
        // Numbers start at 100 and each message is a second newer than the one before. Three
        // messages take 100 to 102, which firstNumber and lastNumber below repeat, and a reply
        // takes 103.
        messages.append(QJsonObject{{u"number"_s, 100 + m},
                                    {u"senderId"_s, u"u_%1"_s.arg(m)},
                                    {u"senderName"_s, senders[random.bounded(int(senders.size()))]},
                                    {u"text"_s, text},
                                    {u"fileNames"_s, files},
                                    {u"createdAt"_s, isoAt(age - m)}});
    }
    QJsonObject item{{u"schemaVersion"_s, 1},
                     {u"id"_s, id},
                     {u"createdAt"_s, isoAt(age)},
                     {u"updatedAt"_s, isoAt(age - messageCount)},
                     {u"status"_s, status},
                     {u"spaceId"_s, u"spc_lark"_s},
                     {u"spaceName"_s, u"云雀产品组"_s},
                     {u"conversationId"_s, u"conv_"_s + id},
                     {u"conversationTitle"_s, u"周五发版排期 #%1"_s.arg(index)},
                     {u"conversationUrl"_s, u"https://app.burrowly.example/spaces/spc_lark/c/conv_"_s + id},
                     {u"firstNumber"_s, 100},
                     {u"lastNumber"_s, 100 + messageCount - 1},
                     {u"matchedReasons"_s, QJsonArray{u"mention"_s}},
                     {u"messages"_s, messages}};
    // The agent block grows with the status: a new item has none, a dispatched one only the start
    // and the model, and the other four also an end, a summary and a draft.
    if (status != u"new") {
        QJsonObject agent{{u"startedAt"_s, isoAt(age - 5)}, {u"model"_s, u"claude-sonnet-4-5"_s}};
        if (status != u"dispatched") {
            agent.insert(u"finishedAt"_s, isoAt(age - 6));
            agent.insert(u"summary"_s,
                         u"周远通知分页参数改名为 cursor，旧参数保留两周；苏禾询问移动端排期。"_s);
            agent.insert(u"draft"_s,
                         u"收到。移动端计划在下周三前完成 cursor 参数的切换，兼容期内会先灰度验证。"_s);
        }
        item.insert(u"agent"_s, agent);
    }
    if (status == u"replied")
        item.insert(u"reply"_s, QJsonObject{{u"sentAt"_s, isoAt(age - 7)},
                                            {u"messageNumber"_s, 100 + messageCount},
                                            {u"text"_s, u"看过了，没有补充，谢谢整理！"_s},
                                            {u"mentionedUserIds"_s, QJsonArray{u"u_0"_s}}});
    return item;
}

// Replaces an existing file. A failed open, a short write or a failed flush gives false. Without a
// valid modified time the file keeps the time of the write itself, which is what the "just
// written" trees rely on.
bool writeFile(const QString &path, const QByteArray &bytes, const QDateTime &modified = {}) {
    QFile file(path);
    // Flushed first: bytes still buffered would be written at close and move the time again.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush())
        return false;
    // The time is set while the file is still open, as setFileTime requires; the destructor closes
    // it afterwards.
    return !modified.isValid() || file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// A home directory with a state tree of count items, a status file and a config. Item
// files carry the time the daemon last wrote them, unless justWritten.
bool makeTree(const QString &home, int count, bool justWritten = false) {
    const QString state = home + u"/.local/state/burrowly-channel"_s;
    if (!QDir().mkpath(state + u"/inbox/items"_s) || !QDir().mkpath(home + u"/.config/burrowly-channel"_s))
        return false;
    // A fixed seed makes runs comparable. It also makes the first 1 000 items of a 10 000 item
    // tree the same as those of a 1 000 item tree, apart from their times.
    QRandomGenerator random(42);
    for (int i = 0; i < count; ++i) {
        const QJsonObject item = makeItem(i, random);
        // An invalid QDateTime tells writeFile to leave the time alone. Otherwise the file's time
        // matches the updatedAt inside it, so the file looks as old as its item.
        const QDateTime updatedAt =
            justWritten ? QDateTime() : QDateTime::fromString(item.value(u"updatedAt"_s).toString(), Qt::ISODateWithMs);
        if (!writeFile(state + u"/inbox/items/"_s + item.value(u"id"_s).toString() + u".json"_s,
                       QJsonDocument(item).toJson(QJsonDocument::Indented), updatedAt))
            return false;
    }
    // The pid is the benchmark's own, so the status names a process that is alive for the whole
    // measurement.
    const QJsonObject status{
        {u"pid"_s, qint64(QCoreApplication::applicationPid())},
        {u"startedAt"_s, isoAt(3600)},
        {u"updatedAt"_s, isoAt(0)},
        {u"connectedSpaces"_s, QJsonObject{{u"spc_lark"_s, QJsonObject{{u"name"_s, u"云雀产品组"_s},
                                                                       {u"connected"_s, true},
                                                                       {u"reconnectCount"_s, 0}}}}},
        {u"notificationsSent"_s, count}};
    return writeFile(state + u"/status.json"_s, QJsonDocument(status).toJson()) &&
           writeFile(home + u"/.config/burrowly-channel/config.json"_s,
                     "{\"webAppUrl\":\"https://app.burrowly.example\",\"spaces\":[]}");
}

// The time includes starting the process and its exit as well as reading. Names are listed before
// the clock starts, and the working directory lets them stay relative, which keeps the argument
// list short for 10 000 files.
double catOnce(const QString &itemsDir) {
    const QStringList names = QDir(itemsDir).entryList({u"*.json"_s}, QDir::Files, QDir::NoSort);
    QProcess cat;
    cat.setWorkingDirectory(itemsDir);
    cat.setStandardOutputFile(QProcess::nullDevice());
    const auto start = Clock::now();
    cat.start(u"cat"_s, names);
    cat.waitForFinished(-1);
    return msSince(start);
}

// Builds one tree and uses it for every round, so justWritten describes the files' age only at the
// start. The tree is removed when dir goes out of scope.
void benchRefresh(int count, int rounds, bool justWritten) {
    QTemporaryDir dir;
    const QString home = dir.path();
    if (!makeTree(home, count, justWritten)) {
        std::fprintf(stderr, "could not create the state tree\n");
        return;
    }
    // Must come before a store is built, because the store finds its state tree through HOME. It
    // changes the whole process, so the benchmarks have to run one after another.
    qputenv("HOME", home.toUtf8());
    const QString itemsDir = home + u"/.local/state/burrowly-channel/inbox/items"_s;
    catOnce(itemsDir); // warm the page cache for everyone alike

    QList<double> full, unchanged, cat;
    for (int r = 0; r < rounds; ++r) {
        // A store per round, so that its first refresh finds every item new. Reusing one would
        // turn later full refreshes into unchanged ones.
        InboxStoreBridge fresh;
        auto start = Clock::now();
        fresh.refresh();
        full << msSince(start);
        // A wrong count is only reported; the round's time is still used in the median.
        if (fresh.items().size() != count)
            std::fprintf(stderr, "loaded %lld of %d items\n", qlonglong(fresh.items().size()), count);

        int notified = 0;
        // Connected after the full refresh, so only a notification from the second refresh is
        // counted. None is expected, since nothing wrote to the tree in between, even when the
        // files are read again.
        QObject::connect(&fresh, &InboxStoreBridge::changed, [&] { ++notified; });
        start = Clock::now();
        fresh.refresh(InboxStoreBridge::Notify::onlyIfChanged);
        unchanged << msSince(start);
        if (notified)
            std::fprintf(stderr, "unchanged refresh notified\n");

        // Measured in each round next to the refreshes, so a slow phase of the machine weighs on
        // all three figures.
        cat << catOnce(itemsDir);
    }
    // The ratios printed below divide these medians; they are not medians of per-round ratios.
    const double f = median(full), u = median(unchanged), c = median(cat);
    std::printf("%6d items%s   full refresh %8.1f ms   unchanged refresh %8.2f ms   cat %7.1f ms   "
                "full/cat %5.1fx   unchanged/cat %5.2fx   (medians of %d)\n",
                count, justWritten ? ", just written" : "", f, u, c, f / c, u / c, rounds);
    std::fflush(stdout);
}

// Times single renames against a tree of background items. The store and this function share one
// thread, so observer calls arrive only while events are being processed here.
void benchWatchLatency(int background, int renames) {
    QTemporaryDir dir;
    const QString home = dir.path();
    if (!makeTree(home, background)) {
        std::fprintf(stderr, "could not create the state tree\n");
        return;
    }
    qputenv("HOME", home.toUtf8());
    const QString itemsDir = home + u"/.local/state/burrowly-channel/inbox/items"_s;
    // Lies under the same home as the inbox, so the move can be a plain rename and the file
    // appears in the inbox complete. A stage on another file system would make it a copy.
    const QString stage = home + u"/stage"_s;
    QDir().mkpath(stage);

    InboxStoreBridge store;
    bool seen = false;
    Clock::time_point seenAt;
    // Each call overwrites seenAt. If several arrive in one pass of event processing, the delay
    // runs to the last of them.
    QObject::connect(&store, &InboxStoreBridge::changed, [&] {
        seen = true;
        seenAt = Clock::now();
    });
    store.startWatching();

    QRandomGenerator random(7);
    QList<double> delays;
    for (int i = 0; i < renames; ++i) {
        // Indexes from 1 000 000 up cannot collide with the background items, at most 10 000 here,
        // and each round has its own name, so the target never exists already.
        const QJsonObject item = makeItem(1000000 + i, random);
        const QString name = item.value(u"id"_s).toString() + u".json"_s;
        writeFile(stage + u'/' + name, QJsonDocument(item).toJson());
        // Let the previous round's events settle so each rename is measured on its own.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Cleared after the settling pass and before the clock starts; otherwise a late call from
        // the previous round would end this one at once.
        seen = false;
        const auto start = Clock::now();
        QFile::rename(stage + u'/' + name, itemsDir + u'/' + name);
        QElapsedTimer guard;
        guard.start();
        // Gives up on a rename after about 5 s. That round adds no delay, so it shows only as a
        // lower count of renames seen.
        while (!seen && guard.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (seen)
            delays << std::chrono::duration<double, std::milli>(seenAt - start).count();
    }
    store.stopWatching();
    // Also keeps median and percentile from being called with an empty list.
    if (delays.isEmpty()) {
        std::printf("rename -> observer: no observer call seen\n");
        return;
    }
    std::printf(
        "rename -> observer with %5d items in the inbox: median %6.2f ms   p95 %6.2f ms   max %6.2f ms   "
        "(%lld of %d renames seen)\n",
        background, median(delays), percentile(delays, 0.95), percentile(delays, 1.0),
        qlonglong(delays.size()), renames);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    std::printf("burrowly store benchmark (Qt %s)\n", qVersion());
    benchRefresh(1000, 9, false);
    benchRefresh(10000, 5, false);
    benchRefresh(1000, 5, true);
    benchWatchLatency(10, 50);
    benchWatchLatency(1000, 50);
    benchWatchLatency(10000, 50);
    return 0;
}
