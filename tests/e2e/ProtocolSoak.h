#pragma once

#include "DesktopStack.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryFile>

#include <memory>
#include <optional>
#include <vector>

// A long mixed stream of notifier commands fed to one running companion, and the
// bookkeeping that proves every answer came whole, once, and for the line that asked.
namespace soak {

// What a stream holds, per line. Lines that are not a notify or a long line are drawn at
// random from the rest of the mix.
struct Mix {
    int notifyEvery = 100;
    int longLineEvery = 2000;
};

// Resident memory of a process in KiB (VmRSS), or -1 when it cannot be read.
qint64 residentKiB(qint64 pid);

// A notification server whose notifications close after a second and do not stack, so a
// stream of notify lines leaves no growing pile of windows behind.
bool startShortLivedNotificationServer(DesktopStack &stack, const QString &directory,
                                       std::unique_ptr<QProcess> &server, QString *error);

// Produces the lines of the stream and, for each, the one answer it must get (or a bad-line
// answer, or none).
class CommandStream {
public:
    explicit CommandStream(Mix mix, quint32 seed = 20250131);

    // The next line, with its line feed.
    QByteArray next();
    qint64 linesMade() const { return m_index; }

    // The answer owed to the line that carried this id ("p12": the ping of line 12), or
    // nothing when no line asked with it. Ids name their line, so a million of them need
    // one byte of bookkeeping each.
    std::optional<QJsonObject> expectedAnswer(const QString &id) const;
    // Line numbers of lines that asked with an id.
    qint64 answersOwedById() const { return m_owedById; }
    qint64 badLinesOwed() const { return m_badLines; }
    static std::optional<qint64> lineOfId(const QString &id);

private:
    // Records that line m_index owes the answer of kind and returns its id.
    QByteArray owe(char kind);

    Mix m_mix;
    QRandomGenerator m_random;
    qint64 m_index = 0;
    std::vector<char> m_kindOfLine; // the kind of answer owed by line n, or 0
    qint64 m_owedById = 0;
    qint64 m_badLines = 0;
};

// The companion in notifier mode with the stream going in and its answers coming out.
class SoakRun {
public:
    SoakRun(const QProcessEnvironment &environment, Mix mix);
    ~SoakRun();

    bool start();
    // Writes count more lines in batches while the answers are read.
    bool send(qint64 count);
    // Waits until every answer owed so far has come.
    bool settle(int timeoutMs);
    // Ends the input and waits for the process to end by itself, checking that nothing
    // more was written.
    bool finish(int timeoutMs);

    qint64 pid() const { return m_process.processId(); }
    qint64 linesSent() const { return m_stream.linesMade(); }
    qint64 answersRead() const { return m_answers; }
    // Notify lines answered with ok false: the notification server refused or did not
    // answer in time (it falls behind when notifications come faster than it shows them).
    qint64 notificationsRefused() const { return m_refused; }
    qint64 notificationsDelivered() const { return m_delivered; }
    qint64 bytesSent() const { return m_bytesSent; }
    // Every broken promise seen so far: a line that is not one JSON object, an answer for
    // an id never asked or asked once and answered twice, a wrong answer, a missing one.
    const QStringList &errors() const { return m_errors; }
    QString standardErrorTail() const;

private:
    void readAnswers();
    void takeAnswer(const QByteArray &line);
    void fail(const QString &text);
    qint64 owed() const;

    QProcess m_process;
    QTemporaryFile m_stderr;
    CommandStream m_stream;
    QByteArray m_pending;
    std::vector<bool> m_answered;
    qint64 m_answeredById = 0;
    qint64 m_badLinesRead = 0;
    qint64 m_answers = 0;
    qint64 m_refused = 0;
    qint64 m_delivered = 0;
    qint64 m_bytesSent = 0;
    bool m_readySeen = false;
    QStringList m_errors;
};

} // namespace soak
