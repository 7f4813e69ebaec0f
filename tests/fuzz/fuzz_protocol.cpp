// The notifier's input as one byte stream from the daemon: cut into reads the way a pipe
// delivers them, split into lines, and every line answered by the real protocol against an
// in-memory notification centre. Checked for each line: the answer the protocol promises
// (one line, or none for an empty line, "inbox_updated" and "show_inbox"), never two, and
// each answer one complete, compact JSON object carrying the command's id.
#include "FuzzCheck.h"

#include "InMemoryNotificationCenter.h"
#include "app/core/IncomingCommand.h"
#include "app/core/LineSplitter.h"
#include "app/core/NotificationDelivery.h"
#include "app/core/NotifierProtocol.h"
#include "app/core/OutputWriter.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QStringList optionalKeys{u"id"_s,  u"title"_s,    u"subtitle"_s, u"body"_s,
                               u"url"_s, u"threadId"_s, u"sound"_s,    u"inboxItemId"_s};

// The answer channel: a pipe as large as the kernel allows, read without blocking. An answer
// is at most six bytes per byte of its line (a control character escaped as \u00XX) plus a
// few dozen, so inputs up to maxInput always fit and the writer never waits.
constexpr size_t maxInput = 128 * 1024;

struct AnswerPipe {
    int readEnd = -1;
    int writeEnd = -1;
    AnswerPipe() {
        int ends[2];
        FUZZ_CHECK(pipe2(ends, O_CLOEXEC) == 0, QByteArray("pipe2"));
        readEnd = ends[0];
        writeEnd = ends[1];
        // Only the reading side gives up at once; a writer that overflowed would block, and
        // the hang would be reported.
        FUZZ_CHECK(fcntl(readEnd, F_SETFL, O_NONBLOCK) == 0, QByteArray("O_NONBLOCK"));
        FUZZ_CHECK(fcntl(writeEnd, F_SETPIPE_SZ, 1 << 20) >= int(6 * maxInput + 4096),
                   QByteArray("F_SETPIPE_SZ"));
    }
};

const AnswerPipe &answerPipe() {
    static const AnswerPipe channel;
    return channel;
}

QByteArray takeAnswers() {
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t got = read(answerPipe().readEnd, chunk, sizeof chunk);
        if (got <= 0) {
            FUZZ_CHECK(got == -1 && errno == EAGAIN, bytes);
            return bytes;
        }
        bytes.append(chunk, got);
    }
}

// Counts the events the application delivers, so settling can tell when a turn of the
// queue found nothing left to do.
class EventCounter : public QObject {
public:
    quint64 delivered = 0;
    bool eventFilter(QObject *, QEvent *) override {
        ++delivered;
        return false;
    }
};

// Runs the main thread's queue until a turn delivers nothing: the slowest answer (notify:
// decode, status read, authorisation, status re-read, add) takes a handful of turns.
void settle() {
    static EventCounter *counter = [] {
        auto *filter = new EventCounter;
        QCoreApplication::instance()->installEventFilter(filter);
        return filter;
    }();
    for (int turn = 0; turn < 64; ++turn) {
        const quint64 before = counter->delivered;
        QCoreApplication::sendPostedEvents();
        if (counter->delivered == before)
            return;
    }
    FUZZ_CHECK(false, QByteArray("the event queue never settles"));
}

// True when a raw control character stands inside a JSON string token, escaped or not. A
// token runs from a quote to the next quote that is not escaped; an unclosed one is left to
// the parser, which rejects it anyway.
bool controlInsideString(const QByteArray &line) {
    bool inString = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const uchar byte = uchar(line.at(i));
        if (!inString) {
            inString = byte == '"';
            continue;
        }
        if (byte == '\\' && i + 1 < line.size()) {
            if (uchar(line.at(++i)) < 0x20)
                return true;
            continue;
        }
        if (byte == '"')
            inString = false;
        else if (byte < 0x20)
            return true;
    }
    return false;
}

// The protocol's decision, worked out independently of IncomingCommand from the JSON alone.
bool decodes(const QByteArray &line) {
    if (controlInsideString(line))
        return false;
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
    FUZZ_CHECK(QUtf8StringView(answers).isValidUtf8(), answers);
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
        // Most fuzzed lines end here: the one answer they may get, compared as bytes.
        static const QByteArray badLine = QJsonDocument(QJsonObject{{u"type"_s, u"result"_s},
                                                                    {u"ok"_s, false},
                                                                    {u"error"_s, u"Invalid JSON command"_s}})
                                              .toJson(QJsonDocument::Compact) +
                                          '\n';
        FUZZ_CHECK(answers == badLine, answers);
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
    if (size < 2 || size > maxInput)
        return 0;
    // Byte 0: the centre's answers and the length cap; byte 1: how reads are cut.
    const uint8_t setup = data[0];
    const QByteArray stream = fuzzBytes(data + 2, size - 2);
    static const qsizetype caps[] = {LineSplitter::defaultMaxLineLength, 16, 64, 1024};
    const qsizetype cap = caps[setup & 3];
    static const quint32 largestRead[] = {1, 3, 17, 256, 4096, 65536, 7, 64};
    Cuts cuts{0x9e3779b9u ^ data[1]};
    const quint32 readLimit = largestRead[(data[1] >> 5) & 7];

    OutputWriter output(answerPipe().writeEnd);
    InMemoryNotificationCenter center;
    static const NotificationCenter::AuthorizationStatus statuses[] = {
        NotificationCenter::AuthorizationStatus::authorized,
        NotificationCenter::AuthorizationStatus::notDetermined,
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
            const bool overlong =
                whole.size() > cap + 1 || (whole.size() == cap + 1 && !whole.endsWith('\r'));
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
