// Measures the inbox panel over the real store on generated item files and prints the
// figures, medians of repeated runs on the main thread:
//   - a sync with 1 000 and 10 000 open items in the visible list, when one item changed
//     (the daemon rewrote it) and when nothing did (a status rewrite), both for the sync
//     call alone and through to a painted frame (layout and paint included);
//   - the same sync with the list model reset first, which lays out and measures every
//     card again as a from-scratch rebuild would;
//   - a sync that changes nothing in an open detail;
//   - opening a detail of 50 messages, alone and through to a painted frame.
// Not a test: it asserts nothing and never fails on a slow machine.

#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxDetailPane.h"
#include "ui/inbox/InboxListPane.h"
#include "ui/inbox/InboxPopoverViewController.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using SteadyClock = std::chrono::steady_clock;

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs prepare (untimed) and then work (timed) n times; the median in ms.
double measure(int n, const std::function<void()> &prepare, const std::function<void()> &work) {
    QList<double> times;
    for (int i = 0; i < n; ++i) {
        prepare();
        const auto start = SteadyClock::now();
        work();
        times << std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
    }
    return median(times);
}

QString isoAt(qint64 secondsAgo) {
    return QDateTime::currentDateTimeUtc().addSecs(-secondsAgo).toString(Qt::ISODateWithMs);
}

const QStringList phrases = {u"@你 周五能发版吗？回归测试还剩两项没跑完。"_s,
                             u"测试报告在这里，麻烦看下，有问题直接在文档里评论。"_s,
                             u"下周起 /v2/orders 的分页参数改名为 cursor，旧参数会保留两周。"_s,
                             u"客户端这边要跟着改吗？移动端的排期能对一下吗？"_s};
const QStringList senders = {u"林夕"_s, u"周远"_s, u"阿青"_s, u"苏禾"_s};
const QStringList openStatuses = {u"new"_s, u"drafted"_s, u"failed"_s, u"dispatched"_s};

QJsonObject makeItem(int index, int messageCount, const QString &updatedAt) {
    const QString id = u"bench-%1"_s.arg(index, 6, 10, QLatin1Char('0'));
    QJsonArray messages;
    for (int m = 0; m < messageCount; ++m) {
        messages.append(QJsonObject{{u"number"_s, 100 + m},
                                    {u"senderId"_s, u"u_%1"_s.arg(m % 4)},
                                    {u"senderName"_s, senders[m % senders.size()]},
                                    {u"text"_s, phrases[(index + m) % phrases.size()]},
                                    {u"fileNames"_s, QJsonArray{}},
                                    {u"createdAt"_s, isoAt(qint64(index) * 60 - m)}});
    }
    return QJsonObject{{u"schemaVersion"_s, 1},
                       {u"id"_s, id},
                       {u"createdAt"_s, isoAt(qint64(index) * 60)},
                       {u"updatedAt"_s, updatedAt},
                       {u"status"_s, openStatuses[index % openStatuses.size()]},
                       {u"spaceId"_s, u"spc_lark"_s},
                       {u"spaceName"_s, u"云雀产品组"_s},
                       {u"conversationId"_s, u"conv_%1"_s.arg(index)},
                       {u"conversationTitle"_s, u"会话 %1 · 发版排期"_s.arg(index)},
                       {u"conversationUrl"_s, u"https://app.burrowly.example/c/%1"_s.arg(index)},
                       {u"firstNumber"_s, 100},
                       {u"lastNumber"_s, 100 + messageCount - 1},
                       {u"matchedReasons"_s, QJsonArray{u"mention"_s}},
                       {u"messages"_s, messages}};
}

bool writeJson(const QString &path, const QJsonObject &object) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(QJsonDocument(object).toJson()) > 0;
}

// Everything the main thread does before the frame is on screen: posted layout work and
// one paint of the panel.
void drawFrame(QWidget *panel) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const QPixmap frame = panel->grab();
    Q_UNUSED(frame);
}

struct Row {
    QString what;
    double ms;
    QString target;
};

void listFigures(int count, QList<Row> &rows) {
    QTemporaryDir home;
    const QString items = home.filePath(u".local/state/burrowly-channel/inbox/items"_s);
    QDir().mkpath(items);
    for (int i = 0; i < count; ++i)
        writeJson(items + u"/bench-%1.json"_s.arg(i, 6, 10, QLatin1Char('0')), makeItem(i, 2, isoAt(i * 60)));
    qputenv("HOME", home.path().toUtf8());

    InboxStoreBridge store;
    InboxPopoverViewController panel(&store, false);
    panel.show();
    drawFrame(&panel);
    const int runs = count > 5000 ? 15 : 40;
    const QString label = QString::number(count);

    // One item rewritten by the daemon between syncs: the store reloads (untimed, and
    // without telling the panel), then the panel catches up (timed).
    int bump = 0;
    const auto changeOne = [&] {
        ++bump;
        writeJson(items + u"/bench-000005.json"_s, makeItem(5, 2 + bump % 2, isoAt(-bump)));
        const QSignalBlocker quiet(&store);
        store.refresh(InboxStoreBridge::Notify::onlyIfChanged);
        drawFrame(&panel);
    };
    rows << Row{u"list sync, %1 open, one item changed"_s.arg(label),
                measure(runs, changeOne, [&] { panel.syncFromStore(false); }),
                count > 5000 ? u"≤ 100"_s : u"≤ 16"_s};
    rows << Row{u"  … through to a painted frame"_s,
                measure(runs, changeOne,
                        [&] {
                            panel.syncFromStore(false);
                            drawFrame(&panel);
                        }),
                QString()};
    rows << Row{u"list sync, %1 open, nothing changed"_s.arg(label),
                measure(
                    runs, [&] { drawFrame(&panel); }, [&] { panel.syncFromStore(false); }),
                count > 5000 ? u"≤ 100"_s : u"≤ 16"_s};
    // What rebuilding every card costs: the model starts empty, so every row is inserted,
    // measured and laid out again.
    rows << Row{u"list sync, %1 open, from scratch (model reset)"_s.arg(label),
                measure(
                    runs / 2, [&] { panel.listPane()->model()->setRows({}); },
                    [&] {
                        panel.syncFromStore(false);
                        drawFrame(&panel);
                    }),
                u"(comparison)"_s};
}

void detailFigures(QList<Row> &rows) {
    QTemporaryDir home;
    const QString items = home.filePath(u".local/state/burrowly-channel/inbox/items"_s);
    QDir().mkpath(items);
    for (int i = 0; i < 200; ++i)
        writeJson(items + u"/bench-%1.json"_s.arg(i, 6, 10, QLatin1Char('0')),
                  makeItem(i, i == 7 ? 50 : 2, isoAt(i)));
    qputenv("HOME", home.path().toUtf8());

    InboxStoreBridge store;
    InboxPopoverViewController panel(&store, false);
    panel.show();
    drawFrame(&panel);
    const QString id = u"bench-000007"_s;

    const auto back = [&] {
        panel.showList();
        drawFrame(&panel);
    };
    rows << Row{u"open a detail of 50 messages"_s, measure(30, back, [&] { panel.openItem(id); }), u"≤ 30"_s};
    rows << Row{u"  … through to a painted frame"_s,
                measure(30, back,
                        [&] {
                            panel.openItem(id);
                            drawFrame(&panel);
                        }),
                QString()};

    panel.openItem(id);
    drawFrame(&panel);
    int bump = 0;
    // Another item changes: the open detail's signature stays the same.
    const auto elsewhere = [&] {
        ++bump;
        writeJson(items + u"/bench-000020.json"_s, makeItem(20, 2, isoAt(-bump)));
        const QSignalBlocker quiet(&store);
        store.refresh(InboxStoreBridge::Notify::onlyIfChanged);
    };
    rows << Row{u"detail sync, nothing it shows changed"_s,
                measure(60, elsewhere, [&] { panel.syncFromStore(false); }), u"≤ 2"_s};
}

} // namespace

int main(int argc, char *argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QList<Row> rows;
    listFigures(1000, rows);
    listFigures(10000, rows);
    detailFigures(rows);
    std::printf("%-52s %10s  %s\n", "measure (median, main thread)", "ms", "target ms");
    for (const Row &row : rows)
        std::printf("%-52s %10.2f  %s\n", row.what.toUtf8().constData(), row.ms,
                    row.target.toUtf8().constData());
    return 0;
}
