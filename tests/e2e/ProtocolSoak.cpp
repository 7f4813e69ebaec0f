/*
 * Generates a reproducible stream of good, broken and oversized command lines, writes it to a
 * companion process, and checks each answer line against what the stream says is owed.
 * CommandStream puts the line number into the id and remembers one kind byte per line, so SoakRun
 * can rebuild the expected answer from the id alone. Bad-line answers carry no id and are only
 * counted. A run goes start, send (repeatable), settle, finish; mismatches collect in one error
 * list instead of stopping the run.
 */
#include "ProtocolSoak.h"

#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

using namespace Qt::StringLiterals;

namespace soak {

namespace {
// Bytes in a line without its line feed: next() pads to exactly this length, or to one byte more.
constexpr qsizetype lineCap = 1024 * 1024;

const QJsonObject badLineAnswer{
    {u"type"_s, u"result"_s}, {u"ok"_s, false}, {u"error"_s, u"Invalid JSON command"_s}};
} // namespace

// A line such as "VmRSS:   5120 kB" loses its six-character label and the padding, and the first
// word gives 5120. A status without that line gives -1 as well.
qint64 residentKiB(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The caller owns the process through server and must keep it while notifications are wanted. On a
// failure after the launch, server is still set and error holds the reason.
bool startShortLivedNotificationServer(DesktopStack &stack, const QString &directory,
                                       std::unique_ptr<QProcess> &server, QString *error) {
    const QString configPath = directory + u"/dunstrc-soak"_s;
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        config.write("[global]\n    stack_duplicates = false\n    show_age_threshold = -1\n"
                     "    notification_limit = 3\n    history_length = 5\n"
                     "[urgency_low]\n    timeout = 1\n[urgency_normal]\n    timeout = 1\n"
                     "[urgency_critical]\n    timeout = 1\n") < 0) {
        *error = u"cannot write the notification server's configuration"_s;
        return false;
    }
    // Flushes the buffered text to disk before dunst reads the file.
    config.close();
    server = std::make_unique<QProcess>();
    server->setProcessEnvironment(stack.environment());
    server->setStandardOutputFile(QProcess::nullDevice());
    server->setStandardErrorFile(QProcess::nullDevice());
    server->start(u"dunst"_s, {u"-config"_s, configPath});
    if (!server->waitForStarted(5000)) {
        *error = u"dunst did not start"_s;
        return false;
    }
    // A started process does not yet own its bus name, so the name is polled for up to ten
    // seconds.
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (stack.bus().interface()->isServiceRegistered(u"org.freedesktop.Notifications"_s).value())
            return true;
        QThread::msleep(25);
    }
    *error = u"dunst did not take the notification service"_s;
    return false;
}

CommandStream::CommandStream(Mix mix, quint32 seed)
    : m_mix(mix)
    , m_random(seed) {}

QByteArray CommandStream::owe(char kind) {
    if (qsizetype(m_kindOfLine.size()) <= m_index)
        m_kindOfLine.resize(size_t(m_index) + 1, 0);
    m_kindOfLine[size_t(m_index)] = kind;
    ++m_owedById;
    return QByteArray(1, kind) + QByteArray::number(m_index);
}

// Parses only the number: "p12" gives 12, while "p", "px" and "p-3" give nothing. The leading
// letter is left for expectedAnswer() to check.
std::optional<qint64> CommandStream::lineOfId(const QString &id) {
    if (id.size() < 2)
        return std::nullopt;
    bool ok = false;
    const qint64 line = QStringView(id).mid(1).toLongLong(&ok);
    return ok && line >= 0 ? std::optional<qint64>(line) : std::nullopt;
}

std::optional<QJsonObject> CommandStream::expectedAnswer(const QString &id) const {
    const std::optional<qint64> line = lineOfId(id);
    if (!line || *line >= qint64(m_kindOfLine.size()))
        return std::nullopt;
    const char kind = m_kindOfLine[size_t(*line)];
    if (kind == 0 || id.at(0) != QLatin1Char(kind))
        return std::nullopt;
    switch (kind) {
    case 'p': // ping, ping ending in CRLF, ping at the cap
    case 'c':
    case 'L':
        return QJsonObject{{u"type"_s, u"pong"_s}, {u"id"_s, id}};
    case 's':
        return QJsonObject{{u"type"_s, u"status"_s}, {u"id"_s, id}, {u"authStatus"_s, u"authorized"_s}};
    // This is the delivered form; takeAnswer() derives the refused form from it.
    case 'n':
        return QJsonObject{
            {u"type"_s, u"result"_s}, {u"id"_s, id}, {u"ok"_s, true}, {u"authStatus"_s, u"authorized"_s}};
    case 'u':
        return QJsonObject{{u"type"_s, u"result"_s},
                           {u"id"_s, id},
                           {u"ok"_s, false},
                           {u"error"_s, u"Unknown command: ping me"_s}};
    }
    return std::nullopt;
}

// Notify is tested before the long line, so it wins when both fall on one number. With the default
// mix, notify lines are 99, 199 and so on, and long lines are 1000, 3000, 5000. Neither kind draws
// from the random generator.
QByteArray CommandStream::next() {
    QByteArray line;
    const qint64 n = m_index;
    if (m_mix.notifyEvery > 0 && n % m_mix.notifyEvery == m_mix.notifyEvery - 1) {
        line = R"({"cmd":"notify","id":")" + owe('n') + R"(","title":"小林 在 #设计 提到了你","body":"第 )" +
               QByteArray::number(n) + R"( 行","inboxItemId":"item-1"})" + '\n';
    } else if (m_mix.longLineEvery > 0 && n % m_mix.longLineEvery == m_mix.longLineEvery / 2) {
        // Alternately exactly at the cap (a ping padded with JSON whitespace) and one over it.
        const bool atCap = (n / m_mix.longLineEvery) % 2 == 0;
        if (atCap) {
            line = R"({"cmd":"ping","id":")" + owe('L') + R"("})";
        } else {
            // No line is recorded under the letter X, so if this line were answered as a ping,
            // takeAnswer() would report an answer nobody asked for.
            line = R"({"cmd":"ping","id":"X)" + QByteArray::number(n) + R"("})";
            ++m_badLines;
        }
        line.append(QByteArray(lineCap + (atCap ? 0 : 1) - line.size(), ' '));
        line.append('\n');
    } else {
        // The thresholds are cumulative percentages: below 40 is a ping (40%), 40 to 49 a status
        // (10%), and so on up to 96 to 99, an empty line (4%).
        const quint32 pick = m_random.bounded(100u);
        if (pick < 40) {
            line = R"({"cmd":"ping","id":")" + owe('p') + "\"}\n";
        } else if (pick < 50) {
            line = R"({"cmd":"status","id":")" + owe('s') + "\"}\n";
        } else if (pick < 60) {
            // Owes no answer, so neither counter moves.
            line = "{\"cmd\":\"inbox_updated\"}\n";
        } else if (pick < 68) {
            line = R"({"cmd":"ping me","id":")" + owe('u') + "\"}\n";
        } else if (pick < 74) {
            // The carriage return must be tolerated on input and must not come back: takeAnswer()
            // rejects any answer containing one.
            line = R"({"cmd":"ping","id":")" + owe('c') + "\"}\r\n";
        } else if (pick < 82) {
            // Each entry owes one bad-line answer, including the line of spaces, valid JSON that
            // is not an object, and an id that is a number.
            static const QByteArray broken[] = {
                "{\"cmd\":\"ping\"",          "not json", "[1,2]", "{}", "   ", "{\"cmd\":1}",
                "{\"cmd\":\"ping\",\"id\":7}"};
            line = broken[m_random.bounded(quint32(std::size(broken)))] + '\n';
            ++m_badLines;
        } else if (pick < 89) {
            // Bytes that are not UTF-8, inside a string and outside one.
            line = m_random.bounded(2u) ? QByteArray("{\"cmd\":\"ping\",\"id\":\"\xff\xfe\"}\n")
                                        : QByteArray("{\"cmd\":\"ping\"}\xc3\n");
            ++m_badLines;
        } else if (pick < 96) {
            // NUL bytes between the tokens and before the object; inside a string the
            // decoder takes a raw control character as part of the text.
            line = m_random.bounded(2u) ? QByteArray("{\"cmd\":\0\"ping\"}\n", 16)
                                        : QByteArray("\0{\"cmd\":\"ping\"}\n", 16);
            // The explicit length of 16 keeps the bytes after the NUL, where a plain C string
            // would end.
            ++m_badLines;
        } else {
            line = "\n"; // an empty line is ignored
        }
    }
    // Comes last because owe() has used the old value for this line's id.
    ++m_index;
    return line;
}

SoakRun::SoakRun(const QProcessEnvironment &environment, Mix mix)
    : m_stream(mix) {
    m_process.setProcessEnvironment(environment);
    // The temporary file has a name only once opened. Sending standard error to a file means no
    // pipe for it has to be drained.
    if (m_stderr.open())
        m_process.setStandardErrorFile(m_stderr.fileName());
}

SoakRun::~SoakRun() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(5000);
}

bool SoakRun::start() {
    m_process.start(companionPath(), {u"--daemon"_s});
    if (!m_process.waitForStarted(5000)) {
        fail(u"the companion did not start"_s);
        return false;
    }
    const QDeadlineTimer deadline(30000);
    // takeAnswer() sets m_readySeen when the ready line is parsed. The short waits let the loop
    // notice an early exit or the deadline.
    while (!m_readySeen && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        readAnswers();
    }
    if (!m_readySeen)
        fail(u"no ready line"_s);
    return m_readySeen;
}

bool SoakRun::send(qint64 count) {
    constexpr qsizetype batchBytes = 256 * 1024;
    QByteArray batch;
    for (qint64 i = 0; i < count; ++i) {
        batch += m_stream.next();
        // A batch goes out once it reaches 256 KiB or holds the last line. A long line exceeds
        // that by itself and is sent at once with whatever was gathered before it.
        if (batch.size() < batchBytes && i + 1 < count)
            continue;
        m_bytesSent += batch.size();
        m_process.write(batch);
        batch.clear();
        // QProcess drains the companion's output while it waits, so neither side's pipe
        // stays full.
        while (m_process.bytesToWrite() > 0 && m_process.state() == QProcess::Running)
            m_process.waitForBytesWritten(1000);
        readAnswers();
        if (m_process.state() != QProcess::Running) {
            fail(u"the companion ended after %1 lines"_s.arg(m_stream.linesMade()));
            return false;
        }
    }
    return true;
}

// Counts lines already generated, whether or not they were written yet. The ready line is not
// included.
qint64 SoakRun::owed() const {
    return m_stream.answersOwedById() + m_stream.badLinesOwed();
}

// A wrong answer is not counted as received, so it also leaves this short. True means the counts
// are met; errors() may still hold other complaints.
bool SoakRun::settle(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    readAnswers();
    while (m_answeredById + m_badLinesRead < owed() && !deadline.hasExpired() &&
           m_process.state() == QProcess::Running) {
        m_process.waitForReadyRead(100);
        readAnswers();
    }
    if (m_answeredById + m_badLinesRead < owed()) {
        fail(u"%1 of %2 answers missing after %3 lines"_s.arg(owed() - m_answeredById - m_badLinesRead)
                 .arg(owed())
                 .arg(m_stream.linesMade()));
        return false;
    }
    return true;
}

bool SoakRun::finish(int timeoutMs) {
    // End of input is the signal for the companion to exit.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(timeoutMs)) {
        fail(u"the companion did not end after its input closed"_s);
        return false;
    }
    // Takes what arrived between the last read and the exit; anything left in m_pending afterwards
    // lacks its line feed.
    readAnswers();
    if (!m_pending.isEmpty())
        fail(u"output ends inside a line: "_s + QString::fromUtf8(m_pending.left(200)));
    if (m_process.exitStatus() != QProcess::NormalExit || m_process.exitCode() != 0)
        fail(u"the companion ended with status %1"_s.arg(m_process.exitCode()));
    // Errors from earlier in the run make this false too, not just those found here.
    return m_errors.isEmpty();
}

// Output arrives in arbitrary pieces, so an unfinished line waits in m_pending. From "A\nB\nC", A
// and B are handled and "C" stays for the next read.
void SoakRun::readAnswers() {
    m_pending += m_process.readAllStandardOutput();
    qsizetype start = 0;
    for (qsizetype end; (end = m_pending.indexOf('\n', start)) >= 0; start = end + 1)
        takeAnswer(m_pending.sliced(start, end - start));
    m_pending.remove(0, start);
}

void SoakRun::takeAnswer(const QByteArray &line) {
    ++m_answers;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(line, &parseError);
    // The JSON parser accepts a carriage return as whitespace, so it needs its own test.
    if (!document.isObject() || line.contains('\r')) {
        fail(u"not one JSON object: "_s + QString::fromUtf8(line.left(200)));
        return;
    }
    const QJsonObject answer = document.object();
    if (answer == badLineAnswer) {
        // next() counts a bad line before it is written, so a correct answer can never run ahead
        // of the count.
        if (++m_badLinesRead > m_stream.badLinesOwed())
            fail(u"more bad-line answers than bad lines"_s);
        return;
    }
    if (answer.value(u"type"_s) == u"ready"_s && !answer.contains(u"id"_s)) {
        if (m_readySeen)
            fail(u"a second ready line"_s);
        m_readySeen = true;
        return;
    }
    // A missing or non-string id becomes an empty string, which matches no line.
    const QString id = answer.value(u"id"_s).toString();
    const std::optional<QJsonObject> expected = m_stream.expectedAnswer(id);
    if (!expected) {
        fail(u"an answer no line asked for: "_s + QString::fromUtf8(line.left(200)));
        return;
    }
    // A notification the server refused is answered all the same, with its reason.
    QJsonObject refusal = *expected;
    // The error text is copied from the answer itself, so the comparison checks every other field,
    // while the text only has to be non-blank.
    refusal.insert(u"ok"_s, false);
    refusal.insert(u"error"_s, answer.value(u"error"_s));
    const bool refused =
        id.startsWith(u'n') && !answer.value(u"error"_s).toString().trimmed().isEmpty() && answer == refusal;
    if (answer != *expected && !refused) {
        fail(u"wrong answer: "_s + QString::fromUtf8(line.left(300)));
        return;
    }
    if (id.startsWith(u'n'))
        ++(refused ? m_refused : m_delivered);
    // Safe to dereference: expectedAnswer() returned a value only because this id parsed to a
    // recorded line.
    const qint64 number = *CommandStream::lineOfId(id);
    if (qint64(m_answered.size()) <= number)
        m_answered.resize(size_t(number) + 1, false);
    if (m_answered[size_t(number)]) {
        fail(u"answered twice: "_s + id);
        return;
    }
    m_answered[size_t(number)] = true;
    // Reached once per line number, which lets settle() compare it with the number owed.
    ++m_answeredById;
}

void SoakRun::fail(const QString &text) {
    // The first few say what went wrong; thousands more would only bury them.
    if (m_errors.size() < 20)
        m_errors << text;
    else if (m_errors.size() == 20)
        m_errors << u"…"_s;
}

// Opens the file separately by name, so it can be called while the companion is still writing.
QString SoakRun::standardErrorTail() const {
    QFile file(m_stderr.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return QString::fromUtf8(all.right(2000));
}

} // namespace soak
