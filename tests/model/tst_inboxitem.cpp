/*
 * Tests the decoding of inbox item files and the values derived from a decoded item. Most decoding
 * rows start from one full fixture, change a single place in its JSON and state whether the item
 * must still be accepted. The rest build items in memory to check the status table, the sender
 * summary, the preview text and the test for a live agent run. That last group needs real
 * processes, so initTestCase() provides one running child and one pid whose process is gone,
 * shared by later tests.
 */
#include "ChildProcesses.h"
#include "JsonEdit.h"
#include "TestSupport.h"

#include "model/InboxItem.h"
#include "platform/ProcessProbe.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString fixturePath(const QString &name) {
    return testsupport::sourceDir() + u"/tests/fixtures/items/"_s + name;
}

// A missing or broken fixture gives an empty object rather than an error, so decodingRules_data()
// checks for that before it builds rows.
QJsonObject fixtureObject(const QString &name) {
    return QJsonDocument::fromJson(testsupport::readFile(fixturePath(name))).object();
}

// Only the parts a test varies are parameters; number and time are the same for each message. The
// id follows from the name, so two messages with the same name also share the sender id.
InboxMessage message(const QString &sender, const QString &text = u"hi"_s, const QStringList &files = {}) {
    InboxMessage m;
    m.number = 1;
    m.senderId = u"u_"_s + sender;
    m.senderName = sender;
    m.text = text;
    m.fileNames = files;
    m.createdAt = u"2025-01-31T08:15:30Z"_s;
    return m;
}

// Fields not set here, such as agent and reply, keep their defaults. A caller sets what its case
// needs.
InboxItem itemWithMessages(const QList<InboxMessage> &messages) {
    InboxItem item;
    item.schemaVersion = 1;
    item.id = u"itm"_s;
    item.messages = messages;
    return item;
}

// The whole of items/full.json, field by field, as the decoder must produce it.
InboxItem expectedFullItem() {
    InboxItem item;
    item.schemaVersion = 1;
    item.id = u"itm_7f3a9c2e"_s;
    item.createdAt = u"2025-01-31T08:15:30.123Z"_s;
    item.updatedAt = u"2025-01-31T08:20:02Z"_s;
    item.status = InboxStatus::drafted;
    item.spaceId = u"spc_lark"_s;
    item.spaceName = u"云雀产品组"_s;
    item.conversationId = u"conv_42"_s;
    item.conversationTitle = u"周五发版排期"_s;
    item.conversationUrl = u"https://app.burrowly.example/s/spc_lark/c/conv_42"_s;
    // Numbers this large don't fit in 32 bits, so a decoder that narrowed them would fail the
    // comparison. The two messages are 5000000001 and 5000000003: the range may have gaps, and its
    // width says nothing about the number of messages.
    item.firstNumber = 5000000001LL;
    item.lastNumber = 5000000003LL;
    item.matchedReasons = {u"mention"_s, u"keyword:发版"_s};

    // The first message has neither viaAgent nor files and the second has both, so one fixture
    // covers the set and the unset case.
    InboxMessage first;
    first.number = 5000000001LL;
    first.senderId = u"u_linxi"_s;
    first.senderName = u"林夕"_s;
    first.text = u"@我 周五能发版吗？"_s;
    first.createdAt = u"2025-01-31T08:15:30.123Z"_s;
    InboxMessage second;
    second.number = 5000000003LL;
    second.senderId = u"u_zhou"_s;
    second.senderName = u"周远"_s;
    second.viaAgent = u"排期助手"_s;
    second.text = u"补充一下测试报告"_s;
    second.fileNames = {u"测试报告.pdf"_s, u"截图.png"_s};
    second.createdAt = u"2025-01-31T08:16:00Z"_s;
    item.messages = {first, second};

    // The error field is left unset on purpose of the comparison: the decoded run must not have
    // one either.
    InboxAgentRun agent;
    agent.startedAt = u"2025-01-31T08:18:00Z"_s;
    agent.finishedAt = u"2025-01-31T08:20:00Z"_s;
    agent.pid = 4242;
    agent.model = u"claude-sonnet"_s;
    agent.sessionId = u"sess_01"_s;
    agent.note = u"语气客气一点"_s;
    agent.summary = u"林夕问周五能否发版，周远补充了测试报告。"_s;
    agent.draft = u"周五可以发版，测试报告已看过。"_s;
    agent.logPath = u"/tmp/burrowly-agent-itm_7f3a9c2e.log"_s;
    item.agent = agent;

    InboxReply reply;
    reply.sentAt = u"2025-01-31T08:25:00Z"_s;
    reply.messageNumber = 5000000004LL;
    reply.text = u"周五可以发版。"_s;
    reply.mentionedUserIds = {u"u_linxi"_s, u"u_zhou"_s};
    item.reply = reply;
    return item;
}

enum class AgentState { none, running, finished };
// Rows name a kind of pid instead of a number, because the live and the reaped pid differ on each
// run. isAgentRunAlive() turns the kind into the number.
enum class PidKind { absent, zero, negative, live, reaped };

} // namespace

Q_DECLARE_METATYPE(InboxStatus)
Q_DECLARE_METATYPE(AgentState)
Q_DECLARE_METATYPE(PidKind)

class TestInboxItem : public QObject {
    Q_OBJECT

private:
    // Must exist as long as tests ask for a live pid; cleanupTestCase() gives it up.
    std::unique_ptr<childprocesses::LiveChild> m_liveChild;
    // The pid of a child that has ended and been waited for, so no process should answer to it. It
    // is -1 until initTestCase() has run.
    qint64 m_reapedPid = -1;

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!testsupport::sourceDir().isEmpty(), "BURROWLY_SOURCE_DIR must point at the sources");
        // The running child comes first. It still holds its pid when the second child is made, so
        // the two pids can't be the same.
        m_liveChild = std::make_unique<childprocesses::LiveChild>();
        QVERIFY(m_liveChild->pid() > 0);
        m_reapedPid = childprocesses::reapedChildPid();
        QVERIFY(m_reapedPid > 0);
    }

    void cleanupTestCase() { m_liveChild.reset(); }

    void decodesEveryFieldOfAFullFile() {
        const std::optional<InboxItem> item =
            InboxItem::fromJsonBytes(testsupport::readFile(fixturePath(u"full.json"_s)));
        QVERIFY(item);
        // These single checks come before the comparison of the whole item, because a failed
        // QVERIFY on == would not tell which field is wrong.
        QCOMPARE(item->messages.size(), 2);
        QCOMPARE(item->firstNumber, 5000000001LL);
        QCOMPARE(item->messages.at(1).viaAgent, std::optional<QString>(u"排期助手"_s));
        QVERIFY(!item->messages.at(0).viaAgent);
        QVERIFY(item->agent && !item->agent->error);
        QVERIFY(*item == expectedFullItem());
    }

    void decodesFixtureFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("hasAgent");
        QTest::addColumn<bool>("hasReply");
        QTest::newRow("full") << u"full.json"_s << true << true << true;
        QTest::newRow("agent and reply null") << u"minimal-null-parts.json"_s << true << false << false;
        // One unknown status makes the whole item invalid; it is not mapped to a default.
        QTest::newRow("status outside the six") << u"unknown-status.json"_s << false << false << false;
        QTest::newRow("agent pid as string") << u"agent-pid-string.json"_s << false << false << false;
        QTest::newRow("message without fileNames")
            << u"message-without-filenames.json"_s << false << false << false;
    }

    void decodesFixtureFiles() {
        QFETCH(QString, file);
        QFETCH(bool, valid);
        QFETCH(bool, hasAgent);
        QFETCH(bool, hasReply);
        const QByteArray bytes = testsupport::readFile(fixturePath(file));
        // Without this check a missing fixture would pass the rows that expect a refusal, since
        // empty bytes are refused as well.
        QVERIFY(!bytes.isEmpty());
        const std::optional<InboxItem> item = InboxItem::fromJsonBytes(bytes);
        QCOMPARE(item.has_value(), valid);
        // The rows for invalid files state false for agent and reply only to fill the columns;
        // there is no item to compare them with.
        if (item) {
            QCOMPARE(item->agent.has_value(), hasAgent);
            QCOMPARE(item->reply.has_value(), hasReply);
        }
    }

    void rejectsBytesThatAreNotOneObject_data() {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray full = testsupport::readFile(fixturePath(u"full.json"_s));
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << full.left(full.size() / 2);
        // Valid JSON, but the top level is an array. The object inside it must not be unwrapped.
        QTest::newRow("array of the item") << QByteArray("[" + full + "]");
        QTest::newRow("plain string") << QByteArray("\"itm\"");
        // 0xff and 0xfe never occur in UTF-8. The JSON around the name stays intact, so only the
        // encoding can be the reason for the refusal.
        QTest::newRow("invalid utf-8 inside a string") << QByteArray(full).replace("林夕", "\xff\xfe");
    }

    void rejectsBytesThatAreNotOneObject() {
        QFETCH(QByteArray, bytes);
        QVERIFY(!InboxItem::fromJsonBytes(bytes));
    }

    // Every rule of the item and its parts, one edit of the full fixture per row.
    void decodingRules_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<bool>("valid");
        using namespace jsonedit;
        // The fixture stays unchanged: each row gets its own edited copy, so rows don't build on
        // each other.
        const QJsonObject base = fixtureObject(u"full.json"_s);
        QVERIFY(!base.isEmpty());

        const QStringList requiredItemKeys{u"schemaVersion"_s,
                                           u"id"_s,
                                           u"createdAt"_s,
                                           u"updatedAt"_s,
                                           u"status"_s,
                                           u"spaceId"_s,
                                           u"spaceName"_s,
                                           u"conversationId"_s,
                                           u"conversationTitle"_s,
                                           u"conversationUrl"_s,
                                           u"firstNumber"_s,
                                           u"lastNumber"_s,
                                           u"matchedReasons"_s,
                                           u"messages"_s};
        // For a required key, null counts the same as a missing key: both refuse the item.
        for (const QString &key : requiredItemKeys) {
            QTest::addRow("item without %s", qPrintable(key)) << remove(base, key) << false;
            QTest::addRow("item with null %s", qPrintable(key)) << set(base, key, QJsonValue::Null) << false;
        }
        const QStringList requiredMessageKeys{u"number"_s, u"senderId"_s,  u"senderName"_s,
                                              u"text"_s,   u"fileNames"_s, u"createdAt"_s};
        // The second message is edited, so a decoder that checked only the first one would be
        // caught.
        for (const QString &key : requiredMessageKeys)
            QTest::addRow("second message without %s", qPrintable(key))
                << remove(base, u"messages/1/"_s + key) << false;
        const QStringList requiredReplyKeys{u"sentAt"_s, u"messageNumber"_s, u"text"_s,
                                            u"mentionedUserIds"_s};
        for (const QString &key : requiredReplyKeys)
            QTest::addRow("reply without %s", qPrintable(key)) << remove(base, u"reply/"_s + key) << false;
        const QStringList optionalAgentKeys{u"finishedAt"_s, u"pid"_s,   u"model"_s,
                                            u"sessionId"_s,  u"note"_s,  u"summary"_s,
                                            u"draft"_s,      u"error"_s, u"logPath"_s};
        // Each optional key is tried three ways. Missing and null are both accepted as "no value",
        // but a value of the wrong type refuses the whole item instead of being dropped.
        for (const QString &key : optionalAgentKeys) {
            QTest::addRow("agent without %s", qPrintable(key)) << remove(base, u"agent/"_s + key) << true;
            QTest::addRow("agent with null %s", qPrintable(key))
                << set(base, u"agent/"_s + key, QJsonValue::Null) << true;
            // pid is the one number among these keys, so its wrong type is the string "4242"; the
            // others are strings and get the number 7.
            QTest::addRow("agent with numeric %s", qPrintable(key))
                << set(base, u"agent/"_s + key, key == u"pid"_s ? QJsonValue(u"4242"_s) : QJsonValue(7))
                << false;
        }

        // The control row: if the unedited fixture failed, the rows expecting a refusal would
        // prove nothing.
        QTest::newRow("unchanged") << base << true;
        // Keys the decoder doesn't know are ignored, whatever they hold, so a file with extra
        // fields still decodes.
        QTest::newRow("another unknown key") << set(base, u"labels"_s, QJsonArray{1, 2}) << true;
        QTest::newRow("without agent and reply") << remove(remove(base, u"agent"_s), u"reply"_s) << true;
        QTest::newRow("agent and reply null")
            << set(set(base, u"agent"_s, QJsonValue::Null), u"reply"_s, QJsonValue::Null) << true;
        // startedAt is the only key an agent must have. The next row removes just that one and has
        // to fail.
        QTest::newRow("agent with only startedAt")
            << set(base, u"agent"_s, QJsonObject{{u"startedAt"_s, u"2025-01-31T08:18:00Z"_s}}) << true;
        QTest::newRow("agent without startedAt") << remove(base, u"agent/startedAt"_s) << false;
        // An empty array is not the same as null or a missing key: a part that is present must be
        // an object.
        QTest::newRow("agent as array") << set(base, u"agent"_s, QJsonArray{}) << false;
        QTest::newRow("reply as string") << set(base, u"reply"_s, u"ok"_s) << false;

        QTest::newRow("schemaVersion as string") << set(base, u"schemaVersion"_s, u"1"_s) << false;
        // A fraction is refused, not cut to 1. The bool in the next row isn't turned into 1
        // either.
        QTest::newRow("schemaVersion with a fraction") << set(base, u"schemaVersion"_s, 1.5) << false;
        QTest::newRow("schemaVersion as bool") << set(base, u"schemaVersion"_s, true) << false;
        // 2^53 is 9007199254740992, far above 32 bits and still inside a signed 64-bit integer.
        // 1e20 in the next row is a whole number too, but exceeds the 64-bit limit of about
        // 9.2e18.
        QTest::newRow("lastNumber at 2^53") << set(base, u"lastNumber"_s, number("9007199254740992")) << true;
        QTest::newRow("lastNumber beyond 64 bits") << set(base, u"lastNumber"_s, number("1e20")) << false;
        // The decoder checks that the number is whole and in range, not that it is positive.
        QTest::newRow("negative firstNumber") << set(base, u"firstNumber"_s, -3) << true;
        QTest::newRow("id as number") << set(base, u"id"_s, 7) << false;

        QTest::newRow("status new") << set(base, u"status"_s, u"new"_s) << true;
        QTest::newRow("status failed") << set(base, u"status"_s, u"failed"_s) << true;
        // A status has to match its raw value exactly. Other capitals, added spaces, an empty
        // text, the position in the table and the display label are all refused.
        QTest::newRow("status in capitals") << set(base, u"status"_s, u"New"_s) << false;
        QTest::newRow("status empty") << set(base, u"status"_s, u""_s) << false;
        QTest::newRow("status with a trailing space") << set(base, u"status"_s, u"new "_s) << false;
        QTest::newRow("status as number") << set(base, u"status"_s, 0) << false;
        QTest::newRow("status by label") << set(base, u"status"_s, u"新消息"_s) << false;

        QTest::newRow("matchedReasons empty") << set(base, u"matchedReasons"_s, QJsonArray{}) << true;
        // A list is taken as a whole: one element of the wrong type refuses the item, while an
        // empty list is fine.
        QTest::newRow("matchedReasons with a number")
            << set(base, u"matchedReasons"_s, QJsonArray{u"a"_s, 1}) << false;
        QTest::newRow("matchedReasons with null")
            << set(base, u"matchedReasons"_s, QJsonArray{QJsonValue::Null}) << false;
        QTest::newRow("matchedReasons as string") << set(base, u"matchedReasons"_s, u"mention"_s) << false;
        QTest::newRow("messages empty") << set(base, u"messages"_s, QJsonArray{}) << true;
        QTest::newRow("messages as object") << set(base, u"messages"_s, QJsonObject{}) << false;
        // A message that can't be decoded is not skipped, because the item would then silently
        // show fewer messages than the file has.
        QTest::newRow("message as string") << set(base, u"messages/0"_s, u"hi"_s) << false;
        QTest::newRow("message as null") << set(base, u"messages/0"_s, QJsonValue::Null) << false;
        // viaAgent is optional, so null is accepted. fileNames, three rows further on, is
        // required: it may be empty but not null.
        QTest::newRow("message viaAgent null")
            << set(base, u"messages/1/viaAgent"_s, QJsonValue::Null) << true;
        QTest::newRow("message viaAgent number") << set(base, u"messages/1/viaAgent"_s, 3) << false;
        QTest::newRow("message fileNames null")
            << set(base, u"messages/0/fileNames"_s, QJsonValue::Null) << false;
        QTest::newRow("message file name number") << set(base, u"messages/1/fileNames/1"_s, 9) << false;
        QTest::newRow("message number with a fraction") << set(base, u"messages/0/number"_s, 2.25) << false;

        // The pid must fit in 32 signed bits. 2147483647 is the largest that does; 2147483648 has
        // to be refused, since wrapping it would give -2147483648.
        QTest::newRow("agent pid at int32 max") << set(base, u"agent/pid"_s, 2147483647) << true;
        QTest::newRow("agent pid at int32 min") << set(base, u"agent/pid"_s, number("-2147483648")) << true;
        QTest::newRow("agent pid above int32") << set(base, u"agent/pid"_s, number("2147483648")) << false;
        QTest::newRow("agent pid below int32") << set(base, u"agent/pid"_s, number("-2147483649")) << false;
        QTest::newRow("agent pid with a fraction") << set(base, u"agent/pid"_s, 4242.5) << false;
        // What counts is the value, not the spelling: 4242.0 is a whole number and 4242.5 is not.
        QTest::newRow("agent pid written 4242.0") << set(base, u"agent/pid"_s, number("4242.0")) << true;
        // A negative pid is valid as data. Whether it can belong to a running process is decided
        // later, in isAgentRunAlive().
        QTest::newRow("agent pid negative") << set(base, u"agent/pid"_s, -7) << true;

        QTest::newRow("reply messageNumber as string")
            << set(base, u"reply/messageNumber"_s, u"3"_s) << false;
        QTest::newRow("reply mentions with null")
            << set(base, u"reply/mentionedUserIds"_s, QJsonArray{QJsonValue::Null}) << false;
        QTest::newRow("reply mentions empty") << set(base, u"reply/mentionedUserIds"_s, QJsonArray{}) << true;
    }

    // Looks only at acceptance. The values that come out are checked in
    // optionalValuesKeepTheirDecodedValue() and decodesEveryFieldOfAFullFile().
    void decodingRules() {
        QFETCH(QJsonObject, json);
        QFETCH(bool, valid);
        const std::optional<InboxItem> item = InboxItem::fromJson(json);
        QCOMPARE(item.has_value(), valid);
        // The bytes route must agree with the object route.
        QCOMPARE(InboxItem::fromJsonBytes(QJsonDocument(json).toJson()).has_value(), valid);
    }

    // Accepting a number at the edge of its range isn't enough: it must also arrive unchanged. The
    // column a row doesn't edit holds the fixture's own value, 4242 or 5000000003.
    void optionalValuesKeepTheirDecodedValue_data() {
        QTest::addColumn<QJsonObject>("json");
        QTest::addColumn<std::optional<qint32>>("pid");
        QTest::addColumn<qint64>("lastNumber");
        using namespace jsonedit;
        const QJsonObject base = fixtureObject(u"full.json"_s);
        // 2147483648 doesn't fit in an int, so the smallest int32 is written as -2147483647 - 1.
        QTest::newRow("pid at int32 min") << set(base, u"agent/pid"_s, number("-2147483648"))
                                          << std::optional<qint32>(-2147483647 - 1) << 5000000003LL;
        QTest::newRow("pid null") << set(base, u"agent/pid"_s, QJsonValue::Null) << std::optional<qint32>()
                                  << 5000000003LL;
        QTest::newRow("lastNumber at 2^53") << set(base, u"lastNumber"_s, number("9007199254740992"))
                                            << std::optional<qint32>(4242) << 9007199254740992LL;
    }

    void optionalValuesKeepTheirDecodedValue() {
        QFETCH(QJsonObject, json);
        QFETCH(std::optional<qint32>, pid);
        QFETCH(qint64, lastNumber);
        const std::optional<InboxItem> item = InboxItem::fromJson(json);
        QVERIFY(item && item->agent);
        QCOMPARE(item->agent->pid, pid);
        QCOMPARE(item->lastNumber, lastNumber);
    }

    // Equality decides whether the store redraws, so a difference anywhere must count.
    void equalityCoversNestedParts_data() {
        QTest::addColumn<QJsonObject>("other");
        QTest::addColumn<bool>("equal");
        using namespace jsonedit;
        const QJsonObject base = fixtureObject(u"full.json"_s);
        QTest::newRow("same content") << base << true;
        // The unknown key is dropped while decoding, so the two items are equal although their
        // files differ.
        QTest::newRow("only an unknown key differs") << set(base, u"futureField"_s, 1) << true;
        QTest::newRow("status") << set(base, u"status"_s, u"replied"_s) << false;
        QTest::newRow("second file name") << set(base, u"messages/1/fileNames/1"_s, u"截图2.png"_s) << false;
        // A value that is set differs from one that is not, so losing an optional field counts as
        // a change.
        QTest::newRow("viaAgent gone") << remove(base, u"messages/1/viaAgent"_s) << false;
        QTest::newRow("agent finished later")
            << set(base, u"agent/finishedAt"_s, u"2025-01-31T08:21:00Z"_s) << false;
        QTest::newRow("agent error set") << set(base, u"agent/error"_s, u"超时"_s) << false;
        QTest::newRow("reply gone") << remove(base, u"reply"_s) << false;
        QTest::newRow("mention order")
            << set(base, u"reply/mentionedUserIds"_s, QJsonArray{u"u_zhou"_s, u"u_linxi"_s}) << false;
        // Both lists hold the same two messages, so only a comparison that respects order tells
        // them apart.
        const QJsonArray messages = base.value(u"messages"_s).toArray();
        QTest::newRow("message order")
            << set(base, u"messages"_s, QJsonArray{messages.at(1), messages.at(0)}) << false;
    }

    void equalityCoversNestedParts() {
        QFETCH(QJsonObject, other);
        QFETCH(bool, equal);
        const std::optional<InboxItem> a = InboxItem::fromJson(fixtureObject(u"full.json"_s));
        const std::optional<InboxItem> b = InboxItem::fromJson(other);
        QVERIFY(a && b);
        // Compared both ways round, so equality must not depend on which item stands on the left.
        QCOMPARE(*a == *b, equal);
        QCOMPARE(*b == *a, equal);
    }

    // One row per status, in the order of the table. The position column fixes that order, and
    // "open" is false only for replied and dismissed.
    void statusTable_data() {
        QTest::addColumn<InboxStatus>("status");
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("position");
        // The enumerator and the raw value differ here: the code says newItem, the file says
        // "new".
        QTest::newRow("new") << InboxStatus::newItem << u"new"_s << u"新消息"_s << true << 0;
        QTest::newRow("dispatched") << InboxStatus::dispatched << u"dispatched"_s << u"处理中"_s << true << 1;
        QTest::newRow("drafted") << InboxStatus::drafted << u"drafted"_s << u"有草稿"_s << true << 2;
        QTest::newRow("replied") << InboxStatus::replied << u"replied"_s << u"已回复"_s << false << 3;
        QTest::newRow("dismissed") << InboxStatus::dismissed << u"dismissed"_s << u"已忽略"_s << false << 4;
        QTest::newRow("failed") << InboxStatus::failed << u"failed"_s << u"失败"_s << true << 5;
    }

    void statusTable() {
        QFETCH(InboxStatus, status);
        QFETCH(QString, raw);
        QFETCH(QString, label);
        QFETCH(bool, open);
        QFETCH(int, position);
        QCOMPARE(rawValue(status), raw);
        // The leading :: is needed because the local variable label hides the function of that
        // name.
        QCOMPARE(::label(status), label);
        QCOMPARE(isOpen(status), open);
        // The way back from the raw value must give the same status, so no two statuses can share
        // a raw value.
        QCOMPARE(fromRawValue<InboxStatus>(raw), std::optional<InboxStatus>(status));
        // A seventh status would fail here until a row for it is added.
        QCOMPARE(allCases<InboxStatus>().size(), 6);
        QCOMPARE(allCases<InboxStatus>().at(position), status);
    }

    void statusFromUnknownRawValue_data() {
        QTest::addColumn<QString>("raw");
        QTest::newRow("empty") << QString();
        QTest::newRow("capitalised") << u"Drafted"_s;
        // "newItem" is only the name in the code; files are matched by the raw value "new".
        QTest::newRow("enumerator name") << u"newItem"_s;
        QTest::newRow("label") << u"失败"_s;
        QTest::newRow("leading space") << u" failed"_s;
    }

    void statusFromUnknownRawValue() {
        QFETCH(QString, raw);
        QVERIFY(!fromRawValue<InboxStatus>(raw));
    }

    // The summary names the different senders in order of first appearance. Up to two are joined
    // with "、"; from three on the first two are followed by their total. The number of messages is
    // added when there is more than one. "A B A" has two senders and three messages, which gives
    // "A、B（3 条）".
    void senderSummary_data() {
        QTest::addColumn<QStringList>("senders");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no messages") << QStringList{} << u"未知成员"_s;
        QTest::newRow("one message") << QStringList{u"A"_s} << u"A"_s;
        QTest::newRow("same sender twice") << QStringList{u"A"_s, u"A"_s} << u"A（2 条）"_s;
        QTest::newRow("A B A") << QStringList{u"A"_s, u"B"_s, u"A"_s} << u"A、B（3 条）"_s;
        QTest::newRow("three senders") << QStringList{u"A"_s, u"B"_s, u"C"_s} << u"A、B 等 3 人（3 条）"_s;
        QTest::newRow("four senders")
            << QStringList{u"A"_s, u"B"_s, u"C"_s, u"D"_s} << u"A、B 等 4 人（4 条）"_s;
        // The second 林夕 adds a message but no sender: three people, four messages.
        QTest::newRow("first occurrence order")
            << QStringList{u"林夕"_s, u"周远"_s, u"林夕"_s, u"阿青"_s} << u"林夕、周远 等 3 人（4 条）"_s;
        QTest::newRow("names compared exactly") << QStringList{u"Ann"_s, u"ann"_s} << u"Ann、ann（2 条）"_s;
        // An empty name is treated as a name like any other and leaves an empty place before the
        // separator. With only empty names, the next row, just the count remains.
        QTest::newRow("empty name counts") << QStringList{u""_s, u"B"_s} << u"、B（2 条）"_s;
        QTest::newRow("only empty names") << QStringList{u""_s, u""_s} << u"（2 条）"_s;
    }

    void senderSummary() {
        QFETCH(QStringList, senders);
        QFETCH(QString, expected);
        QList<InboxMessage> messages;
        for (const QString &sender : senders)
            messages.append(message(sender));
        QCOMPARE(itemWithMessages(messages).senderSummary(), expected);
    }

    // The preview looks at the last message alone: its text if any is left after cleaning up white
    // space, otherwise its file names, otherwise a fixed placeholder.
    void previewText_data() {
        QTest::addColumn<QList<InboxMessage>>("messages");
        QTest::addColumn<QString>("expected");
        QTest::newRow("no messages") << QList<InboxMessage>{} << u"(无文字)"_s;
        // A run of white space becomes one space and the ends are trimmed, so the space and two
        // line breaks between the words shrink to a single space.
        QTest::newRow("white space collapsed and trimmed")
            << QList<InboxMessage>{message(u"A"_s, u"  周五 \n\n发版  "_s)} << u"周五 发版"_s;
        QTest::newRow("tabs and CR LF")
            << QList<InboxMessage>{message(u"A"_s, u"a\t\r\nb\r\n"_s)} << u"a b"_s;
        // White space means more than ASCII: the ideographic space U+3000 and the no-break space
        // U+00A0 next to each other also shrink to one space.
        QTest::newRow("ideographic and no-break spaces")
            << QList<InboxMessage>{message(u"A"_s, u"\u3000你好\u3000\u00a0世界\u3000"_s)} << u"你好 世界"_s;
        QTest::newRow("text wins over files")
            << QList<InboxMessage>{message(u"A"_s, u"见附件"_s, {u"a.png"_s})} << u"见附件"_s;
        // Text made only of spaces is empty after trimming, so the file names take its place.
        QTest::newRow("blank text shows the files")
            << QList<InboxMessage>{message(u"A"_s, u"   "_s, {u"a.png"_s, u"b.pdf"_s})}
            << u"[附件: a.png、b.pdf]"_s;
        QTest::newRow("only the last message counts")
            << QList<InboxMessage>{message(u"A"_s, u"earlier text"_s), message(u"B"_s, u""_s)}
            << u"(无文字)"_s;
        // The last message has neither text nor files. The preview must not fall back to the file
        // of the message before it.
        QTest::newRow("earlier files are not used")
            << QList<InboxMessage>{message(u"A"_s, u""_s, {u"old.png"_s}), message(u"B"_s, u"\n"_s)}
            << u"(无文字)"_s;
        // Shortening, if wanted, is up to the caller: 500 characters go in and 500 come out.
        QTest::newRow("no length limit")
            << QList<InboxMessage>{message(u"A"_s, QString(500, u'长'))} << QString(500, u'长');
    }

    void previewText() {
        QFETCH(QList<InboxMessage>, messages);
        QFETCH(QString, expected);
        QCOMPARE(itemWithMessages(messages).previewText(), expected);
    }

    // The first row is the only one that is alive. Each of the others differs from it in one
    // respect, so a failing row points at the condition that was not checked.
    void isAgentRunAlive_data() {
        QTest::addColumn<InboxStatus>("status");
        QTest::addColumn<AgentState>("agent");
        QTest::addColumn<PidKind>("pid");
        QTest::addColumn<bool>("alive");
        QTest::newRow("dispatched, running, live pid")
            << InboxStatus::dispatched << AgentState::running << PidKind::live << true;
        // The process still runs, but a status other than dispatched already means that the run is
        // over.
        QTest::newRow("drafted, process still live")
            << InboxStatus::drafted << AgentState::running << PidKind::live << false;
        QTest::newRow("new, process live")
            << InboxStatus::newItem << AgentState::running << PidKind::live << false;
        QTest::newRow("failed, process live")
            << InboxStatus::failed << AgentState::running << PidKind::live << false;
        QTest::newRow("dispatched, finishedAt set")
            << InboxStatus::dispatched << AgentState::finished << PidKind::live << false;
        // The pid kind has no effect here, because without an agent the item has no place to store
        // it.
        QTest::newRow("dispatched, no agent")
            << InboxStatus::dispatched << AgentState::none << PidKind::live << false;
        QTest::newRow("dispatched, pid absent")
            << InboxStatus::dispatched << AgentState::running << PidKind::absent << false;
        // kill(0, 0) addresses the caller's own process group and would succeed, so 0 must be
        // ruled out before the probe is asked.
        QTest::newRow("dispatched, pid 0")
            << InboxStatus::dispatched << AgentState::running << PidKind::zero << false;
        // kill(-1, 0) would succeed for root: a negative pid must never reach the probe.
        QTest::newRow("dispatched, pid -1")
            << InboxStatus::dispatched << AgentState::running << PidKind::negative << false;
        QTest::newRow("dispatched, process gone")
            << InboxStatus::dispatched << AgentState::running << PidKind::reaped << false;
    }

    void isAgentRunAlive() {
        QFETCH(InboxStatus, status);
        QFETCH(AgentState, agent);
        QFETCH(PidKind, pid);
        QFETCH(bool, alive);

        InboxItem item = itemWithMessages({});
        item.status = status;
        // With AgentState::none the item keeps its empty agent. The other two states differ only
        // in whether finishedAt is set.
        if (agent != AgentState::none) {
            InboxAgentRun run;
            run.startedAt = u"2025-01-31T08:18:00Z"_s;
            if (agent == AgentState::finished)
                run.finishedAt = u"2025-01-31T08:19:00Z"_s;
            switch (pid) {
            // Leaves the optional pid unset, which is different from setting it to 0.
            case PidKind::absent:
                break;
            case PidKind::zero:
                run.pid = 0;
                break;
            case PidKind::negative:
                run.pid = -1;
                break;
            case PidKind::live:
                // The helper hands out the pid as 64 bits, while the item stores it as int32.
                run.pid = static_cast<qint32>(m_liveChild->pid());
                break;
            case PidKind::reaped:
                run.pid = static_cast<qint32>(m_reapedPid);
                break;
            }
            item.agent = run;
        }
        QCOMPARE(item.isAgentRunAlive(isProcessRunning), alive);
    }

    // A run under another user answers kill(pid, 0) with EPERM and still counts as alive.
    // Run the probe from an unprivileged child against pid 1 (root's), and against a
    // reaped pid to show the child's probe does say "gone" when it should.
    void agentRunOfAnotherUserIsAlive() {
        InboxItem other = itemWithMessages({});
        other.status = InboxStatus::dispatched;
        other.agent = InboxAgentRun{};
        other.agent->startedAt = u"2025-01-31T08:18:00Z"_s;
        other.agent->pid = 1;
        // Copied after the pid was set, so the two items differ in nothing but the pid.
        InboxItem gone = other;
        gone.agent->pid = static_cast<qint32>(m_reapedPid);

        // The checks run in a child process, and its exit code is the only thing that comes back,
        // so both answers are packed into one number.
        const std::optional<int> code = childprocesses::exitCodeAsUnprivileged([&other, &gone] {
            // Bit 1 is set when the other user's run counts as alive, bit 2 when the reaped one
            // does. The code must be 1: 0 would mean that EPERM was taken for "gone", and 3 that
            // the probe says yes to both.
            return (other.isAgentRunAlive(isProcessRunning) ? 1 : 0) |
                   (gone.isAgentRunAlive(isProcessRunning) ? 2 : 0);
        });
        // No code means that the check could not be made, which is not a failure of the model.
        if (!code)
            QSKIP("cannot drop to an unprivileged user here, so no EPERM can be produced");
        QCOMPARE(*code, 1);
    }
};

QTEST_GUILESS_MAIN(TestInboxItem)
#include "tst_inboxitem.moc"
