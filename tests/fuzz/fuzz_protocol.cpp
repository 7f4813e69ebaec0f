// The notifier's input as one byte stream from the daemon: cut into reads the way a pipe
// delivers them, split into lines, and every line answered by the real protocol against an
// in-memory notification centre. Checked for each line: the answer the protocol promises
// (one line, or none for an empty line, "inbox_updated" and "show_inbox"), never two, and
// each answer one complete, compact JSON object carrying the command's id.
#include "FuzzCheck.h"

#include "InMemoryNotificationCenter.h"
#include "app/IncomingCommand.h"
#include "app/LineSplitter.h"
#include "app/NotificationDelivery.h"
#include "app/NotifierProtocol.h"
#include "app/OutputWriter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <sys/mman.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList optionalKeys{u"id"_s,       u"title"_s, u"subtitle"_s, u"body"_s,
                               u"url"_s,      u"threadId"_s, u"sound"_s,  u"inboxItemId"_s};

// The answer channel: a memory file, so a long answer never blocks the writer.
int answerFile() {
    static const int fd = memfd_create("answers", MFD_CLOEXEC);
    return fd;
}

QByteArray takeAnswers() {
    const int fd = answerFile();
    const off_t size = lseek(fd, 0, SEEK_END);
    QByteArray bytes(qsizetype(size), '\0');
    FUZZ_CHECK(pread(fd, bytes.data(), size_t(size), 0) == ssize_t(size), size);
    FUZZ_CHECK(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0, size);
    return bytes;
}

// Runs the main thread's queue until the slowest answer (notify: decode, status read,
// authorisation, status re-read, add) has had every turn it needs.
void settle() {
    for (int turn = 0; turn < 12; ++turn)
        QCoreApplication::sendPostedEvents();
}

// The protocol's decision, worked out independently of IncomingCommand from the JSON alone.
bool decodes(const QByteArray &line) {
    // Every string token, escapes included, must be free of raw control characters.
    static const QRegularExpression stringToken(u"\"(?:[^\"\\\\]|\\\\.)*\""_s,
                                                QRegularExpression::DotMatchesEverythingOption);
    const QString latin = QString::fromLatin1(line);
    for (auto it = stringToken.globalMatch(latin); it.hasNext();) {
        const QString token = it.next().captured();
        if (std::any_of(token.cbegin(), token.cend(), [](QChar c) { return c.unicode() < 0x20; }))
            return false;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    if (!object.value(u"cmd"_s).isString())
        return false;
    for (const QString &key : optionalKeys) {
        const QJsonValue value = object.value(key);
        if (!value.isUndefined() && !value.isNull() && !value.isString())
            return false;
    }
    return true;
}

QJsonObject oneAnswer(const QByteArray &answers, const QByteArray &line) {
    FUZZ_CHECK(answers.endsWith('\n'), answers);
    FUZZ_CHECK(answers.count('\n') == 1, answers + line);
    FUZZ_CHECK(!answers.contains('\r'), answers);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(answers);
    FUZZ_CHECK(!utf8.hasError(), answers);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(answers, &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(), answers);
    // Compact: printing the object again gives the same bytes.
    FUZZ_CHECK(document.toJson(QJsonDocument::Compact) + '\n' == answers, answers);
    return document.object();
}

bool isStatusString(const QJsonValue &value) {
    static const QStringList names{u"notDetermined"_s, u"denied"_s, u"authorized"_s};
    return names.contains(value.toString());
}

void checkAnswer(const QByteArray &line, const QByteArray &answers) {
    if (line.isEmpty()) {
        FUZZ_CHECK(answers.isEmpty(), answers);
        return;
    }
    const std::optional<IncomingCommand> command = IncomingCommand::fromJsonBytes(line);
    FUZZ_CHECK(command.has_value() == decodes(line), line);
    if (!command) {
        const QJsonObject answer = oneAnswer(answers, line);
        FUZZ_CHECK(answer == QJsonObject({{u"type"_s, u"result"_s},
                                          {u"ok"_s, false},
                                          {u"error"_s, u"Invalid JSON command"_s}}),
                   answers);
        return;
    }
    const QString cmd = command->cmd;
    const QString id = command->fields.id.value_or(QString());
    if (cmd == u"inbox_updated" || cmd == u"show_inbox") {
        FUZZ_CHECK(answers.isEmpty(), answers);
        return;
    }
    const QJsonObject answer = oneAnswer(answers, line);
    if (cmd == u"ping") {
        FUZZ_CHECK(answer == QJsonObject({{u"type"_s, u"pong"_s}, {u"id"_s, id}}), answers);
    } else if (cmd == u"status") {
        FUZZ_CHECK(answer.size() == 3 && answer.value(u"type"_s) == u"status"_s, answers);
        FUZZ_CHECK(answer.value(u"id"_s) == id && isStatusString(answer.value(u"authStatus"_s)), answers);
    } else if (cmd == u"notify") {
        FUZZ_CHECK(answer.value(u"type"_s) == u"result"_s && answer.value(u"ok"_s).isBool(), answers);
        FUZZ_CHECK(isStatusString(answer.value(u"authStatus"_s)), answers);
        if (command->fields.id)
            FUZZ_CHECK(answer.value(u"id"_s) == id, answers);
        else
            FUZZ_CHECK(answer.value(u"id"_s).toString().size() == 36, answers);
        const bool ok = answer.value(u"ok"_s).toBool();
        FUZZ_CHECK(answer.size() == (ok ? 4 : 5), answers);
        FUZZ_CHECK(ok || answer.value(u"error"_s).isString(), answers);
    } else {
        FUZZ_CHECK(answer == QJsonObject({{u"type"_s, u"result"_s},
                                          {u"id"_s, id},
                                          {u"ok"_s, false},
                                          {u"error"_s, u"Unknown command: "_s + cmd}}),
                   answers);
    }
}

// xorshift: the same input always cuts the same way, so a crash file replays.
struct Cuts {
    quint32 state;
    quint32 next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2)
        return 0;
    // Byte 0: the centre's answers and the length cap; byte 1: how reads are cut.
    const uint8_t setup = data[0];
    const QByteArray stream = fuzzBytes(data + 2, size - 2);
    static const qsizetype caps[] = {LineSplitter::defaultMaxLineLength, 16, 64, 1024};
    const qsizetype cap = caps[setup & 3];
    static const quint32 largestRead[] = {1, 3, 17, 256, 4096, 65536, 7, 64};
    Cuts cuts{0x9e3779b9u ^ data[1]};
    const quint32 readLimit = largestRead[(data[1] >> 5) & 7];

    OutputWriter output(answerFile());
    InMemoryNotificationCenter center;
    static const NotificationCenter::AuthorizationStatus statuses[] = {
        NotificationCenter::AuthorizationStatus::authorized, NotificationCenter::AuthorizationStatus::notDetermined,
        NotificationCenter::AuthorizationStatus::denied, NotificationCenter::AuthorizationStatus::authorized};
    center.status = statuses[(setup >> 2) & 3];
    center.grantOnRequest = setup & 16;
    if (!center.grantOnRequest)
        center.requestError = u"no service"_s;
    if (setup & 32)
        center.addError = u"refused"_s;
    NotificationDelivery delivery(&center);
    NotifierProtocol protocol(output, delivery);
    takeAnswers();

    // What a plain split of the whole stream says the lines are.
    QList<QByteArray> expected = stream.split('\n');
    const QByteArray tail = expected.takeLast();

    LineSplitter splitter(cap);
    qsizetype seen = 0;
    qsizetype offset = 0;
    while (offset < stream.size()) {
        const qsizetype length = qMin<qsizetype>(1 + cuts.next() % readLimit, stream.size() - offset);
        const QList<LineSplitter::Line> lines = splitter.feed(QByteArrayView(stream).sliced(offset, length));
        offset += length;
        for (const LineSplitter::Line &line : lines) {
            FUZZ_CHECK(seen < expected.size(), seen);
            const QByteArray &whole = expected.at(seen++);
            const bool overlong = whole.size() > cap + 1 || (whole.size() == cap + 1 && !whole.endsWith('\r'));
            FUZZ_CHECK(line.overlong == overlong, whole);
            if (line.overlong) {
                FUZZ_CHECK(line.bytes.isEmpty(), whole);
                protocol.handleOverlongLine();
                settle();
                checkAnswer("not a command", takeAnswers());
            } else {
                FUZZ_CHECK(line.bytes == whole, whole);
                protocol.handleDaemonLine(line.bytes);
                settle();
                checkAnswer(line.bytes, takeAnswers());
            }
        }
    }
    FUZZ_CHECK(seen == expected.size(), seen);
    if (tail.size() > cap + 1) {
        FUZZ_CHECK(splitter.isDiscarding() && splitter.pending().isEmpty(), tail);
    } else {
        FUZZ_CHECK(!splitter.isDiscarding() && splitter.pending() == tail, tail);
    }
    return 0;
}
