/*
 * Checks the daemon's line protocol from raw bytes to JSON answers. LineSplitter is tested alone
 * with chunks cut at awkward places and lines around the length cap. NotifierProtocol is then fed
 * single lines, with its output caught in a pipe and its notifications in an in-memory centre. The
 * last tests join these to a real StdinReader thread and let several threads write at once. Much
 * depends on threads: lines may be handled on a reader thread, while notifications and signals
 * belong to the main thread, which must turn its event loop for them to arrive.
 */
#include "LineCapture.h"

#include "InMemoryNotificationCenter.h"
#include "app/core/LineSplitter.h"
#include "app/core/NotificationDelivery.h"
#include "app/core/NotifierProtocol.h"
#include "app/core/OutputWriter.h"
#include "app/core/StdinReader.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <memory>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// The protocol wired to an in-memory notification centre, its answers caught in a pipe.
struct ProtocolRig {
    // The order of these members matters. They are built from top to bottom, each using the ones
    // above it, and destroyed in reverse, so the protocol goes before the output and delivery it
    // refers to.
    LineCapture capture;
    OutputWriter output{capture.writeFd()};
    InMemoryNotificationCenter center;
    NotificationDelivery delivery{&center};
    NotifierProtocol protocol{output, delivery};

    // Holds references, so a test can unpack the rig into short names and still work on the rig's
    // own objects. The rig has to outlive them.
    struct Parts {
        LineCapture &capture;
        InMemoryNotificationCenter &center;
        NotifierProtocol &protocol;
    };
    Parts parts() { return {capture, center, protocol}; }
};

// The rig's protocol behind a real reader thread on a pipe, as the notifier runs it. The
// test writes into writeEnd, closes it, and waits for ended.
struct PipedReader {
    // Stays at -1 if no pipe could be made. The reader is then left null, which is what isOpen
    // reports.
    int fds[2] = {-1, -1};
    // Atomic because the reader's callback sets it while the test thread polls it.
    std::atomic<bool> ended{false};
    std::unique_ptr<StdinReader> reader;

    explicit PipedReader(NotifierProtocol &protocol) {
        if (::pipe(fds) != 0)
            return;
        // The callbacks handle a complete line, a line over the cap and the end of the input. They
        // keep a reference to the protocol and the address of this object, so both must stay in
        // place while the thread runs.
        reader = std::make_unique<StdinReader>(
            fds[0], [&protocol](const QByteArray &line) { protocol.handleDaemonLine(line); },
            [&protocol]() { protocol.handleOverlongLine(); }, [this]() { ended = true; });
        reader->start();
    }
    bool isOpen() const { return reader != nullptr; }
    int writeEnd() const { return fds[1]; }
    // To be called only after ended is set, because until then the thread may still be reading
    // from this descriptor.
    void closeReadEnd() { ::close(fds[0]); }
};

// Text that does not parse yields an empty object, so a typing slip in an expected value shows up
// as a failed comparison.
QJsonObject obj(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// Taken from the splitter, so the rows around the limit follow it if it changes. The row with
// reads of 64 KiB is the exception: its 16 chunks add up to the cap only while that is 1 MiB.
constexpr qsizetype cap = LineSplitter::defaultMaxLineLength;
} // namespace

class TestNotifierProtocol : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Each row lists the reads as they arrive, the lines they must produce, and what the splitter
    // is left with: the unfinished bytes and whether it is skipping the rest of an overlong line.
    void splitter_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QList<QByteArray>>("lines"); // an overlong line reads as "<overlong>"
        QTest::addColumn<QByteArray>("pending");
        QTest::addColumn<bool>("discarding");

        QTest::newRow("one line") << QList<QByteArray>{"abc\n"} << QList<QByteArray>{"abc"} << QByteArray()
                                  << false;
        QTest::newRow("two lines in one read")
            << QList<QByteArray>{"a\nb\n"} << QList<QByteArray>{"a", "b"} << QByteArray() << false;
        // The line is completed only by the third read, which consists of nothing but the line
        // feed.
        QTest::newRow("split across reads")
            << QList<QByteArray>{"{\"cmd\":", "\"ping\"}", "\n"} << QList<QByteArray>{"{\"cmd\":\"ping\"}"}
            << QByteArray() << false;
        QTest::newRow("empty lines are lines")
            << QList<QByteArray>{"\n\nx\n"} << QList<QByteArray>{"", "", "x"} << QByteArray() << false;
        QTest::newRow("unterminated rest waits")
            << QList<QByteArray>{"a\nb"} << QList<QByteArray>{"a"} << QByteArray("b") << false;
        // The splitter removes just the line feed. The carriage return is left for the protocol,
        // whose JSON parser takes it as white space.
        QTest::newRow("carriage return kept")
            << QList<QByteArray>{"a\r\n"} << QList<QByteArray>{"a\r"} << QByteArray() << false;
        QList<QByteArray> bytes;
        // Feeds one byte at a time, so each boundary between reads is tried.
        for (char c : QByteArray("x\ny\n"))
            bytes.append(QByteArray(1, c));
        QTest::newRow("byte by byte") << bytes << QList<QByteArray>{"x", "y"} << QByteArray() << false;

        // The cap, with lines of 'a' around it.
        const auto run = [](qsizetype n) { return QByteArray(n, 'a'); };
        const QByteArray overlong("<overlong>");
        QTest::newRow("exactly at the cap")
            << QList<QByteArray>{run(cap) + "\n"} << QList<QByteArray>{run(cap)} << QByteArray() << false;
        QTest::newRow("exactly at the cap in reads of 64 KiB")
            << QList<QByteArray>(16, run(64 * 1024)) + QList<QByteArray>{"\n"} << QList<QByteArray>{run(cap)}
            << QByteArray() << false;
        // The content is not delivered, not even cut short; the line becomes a single marker.
        QTest::newRow("one over") << QList<QByteArray>{run(cap + 1) + "\n"} << QList<QByteArray>{overlong}
                                  << QByteArray() << false;
        // The excess is known after the first read, yet the line must be reported once and not
        // again when its line feed arrives.
        QTest::newRow("one over, line feed in the next read")
            << QList<QByteArray>{run(cap + 1), "\n"} << QList<QByteArray>{overlong} << QByteArray() << false;
        QTest::newRow("over then a normal line")
            << QList<QByteArray>{run(cap + 1) + "\n{\"cmd\":\"ping\"}\n"}
            << QList<QByteArray>{overlong, "{\"cmd\":\"ping\"}"} << QByteArray() << false;
        // After "x" the first read leaves cap - 10 bytes waiting. The second adds 20, making cap +
        // 10, so the line is dropped; "y" is then a normal line and "z" waits.
        QTest::newRow("cap crossed mid-read")
            << QList<QByteArray>{"x\n" + run(cap - 10), run(20) + "\ny\nz"}
            << QList<QByteArray>{"x", overlong, "y"} << QByteArray("z") << false;
        // Nothing is reported before the line feed comes. Meanwhile no bytes are held, and only
        // the discarding state remembers the line.
        QTest::newRow("over and still waiting for its line feed")
            << QList<QByteArray>{run(cap), run(cap)} << QList<QByteArray>{} << QByteArray() << true;
        // 48 reads of 64 KiB make 3 MiB in a single line, and the short line after it must still
        // come through.
        QTest::newRow("many reads over, then the line feed and the next line")
            << QList<QByteArray>(48, run(64 * 1024)) + QList<QByteArray>{"\nok\n"}
            << QList<QByteArray>{overlong, "ok"} << QByteArray() << false;
        QTest::newRow("two overlong lines in a row")
            << QList<QByteArray>{run(cap + 5) + "\n" + run(cap + 5) + "\n"}
            << QList<QByteArray>{overlong, overlong} << QByteArray() << false;
        // A carriage return directly before the line feed does not count towards the cap, so cap +
        // 1 bytes are accepted here and delivered with it.
        QTest::newRow("CRLF at the cap") << QList<QByteArray>{run(cap) + "\r\n"}
                                         << QList<QByteArray>{run(cap) + "\r"} << QByteArray() << false;
        // The first read ends with cap + 1 bytes and could be either case. The splitter has to
        // wait for the next byte before it may call the line overlong.
        QTest::newRow("CRLF at the cap, line feed in the next read")
            << QList<QByteArray>{run(cap) + "\r", "\n"} << QList<QByteArray>{run(cap) + "\r"} << QByteArray()
            << false;
        // The allowance covers the carriage return alone: cap + 1 bytes before it are still too
        // many.
        QTest::newRow("CRLF one over") << QList<QByteArray>{run(cap + 1) + "\r\n"}
                                       << QList<QByteArray>{overlong} << QByteArray() << false;
        // Here the carriage return is followed by "a", so it is ordinary content and the line is
        // over the cap.
        QTest::newRow("lone carriage return beyond the cap")
            << QList<QByteArray>{run(cap) + "\ra\n"} << QList<QByteArray>{overlong} << QByteArray() << false;
    }

    // Feeds the chunks in order to one splitter and collects the lines. Overlong ones are written
    // as a marker so that they can stand in the same list as real lines.
    void splitter() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QList<QByteArray>, lines);
        QFETCH(QByteArray, pending);
        QFETCH(bool, discarding);
        LineSplitter splitter;
        QList<QByteArray> got;
        qsizetype largestPending = 0;
        for (const QByteArray &chunk : chunks) {
            for (const LineSplitter::Line &line : splitter.feed(chunk)) {
                // An overlong line must come without content, so a caller cannot mistake a
                // fragment for a command.
                QVERIFY(!line.overlong || line.bytes.isEmpty());
                got += line.overlong ? QByteArray("<overlong>") : line.bytes;
            }
            // Capacity is measured rather than size, because a buffer that looks empty can still
            // hold on to its memory.
            largestPending = std::max(largestPending, splitter.pending().capacity());
        }
        QCOMPARE(got, lines);
        QCOMPARE(splitter.pending(), pending);
        QCOMPARE(splitter.isDiscarding(), discarding);
        // Whatever streams past, the splitter holds no more than one line at the cap, and
        // gives the memory of a long line back once it is done.
        QVERIFY2(largestPending <= 2 * cap + 1024, qPrintable(QString::number(largestPending)));
        // Allows 64 KiB beyond the bytes still waiting. After a line at the cap, a buffer kept at
        // its full size would fail here.
        QVERIFY(splitter.pending().capacity() < pending.size() + 64 * 1024);
    }

    // Lines whose answer is written at once, on the calling thread.
    void immediateAnswers_data() {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QList<QJsonObject>>("expected");

        // Carries no id: a line that was rejected cannot be matched to a request. An unknown
        // command below does answer with its id.
        const QJsonObject bad = obj(R"({"type":"result","ok":false,"error":"Invalid JSON command"})");
        // A line of no bytes is ignored, whereas one of spaces is answered as invalid.
        QTest::newRow("empty line") << QByteArray() << QList<QJsonObject>{};
        QTest::newRow("blank line") << QByteArray("   ") << QList<QJsonObject>{bad};
        QTest::newRow("not json") << QByteArray("ping") << QList<QJsonObject>{bad};
        QTest::newRow("array") << QByteArray("[1]") << QList<QJsonObject>{bad};
        QTest::newRow("no cmd") << QByteArray("{}") << QList<QJsonObject>{bad};
        QTest::newRow("cmd not a string") << QByteArray(R"({"cmd":1})") << QList<QJsonObject>{bad};
        // A field of the wrong type spoils the whole line, even for a ping whose command is fine.
        QTest::newRow("number as id") << QByteArray(R"({"cmd":"ping","id":5})") << QList<QJsonObject>{bad};
        QTest::newRow("bool as title")
            << QByteArray(R"({"cmd":"notify","title":true})") << QList<QJsonObject>{bad};
        // show_inbox normally gives no answer, so this row also shows that field types are checked
        // before the command is carried out.
        QTest::newRow("object as inboxItemId")
            << QByteArray(R"({"cmd":"show_inbox","inboxItemId":{}})") << QList<QJsonObject>{bad};
        // Raw control characters belong escaped; escaped ones are fine.
        QTest::newRow("raw NUL inside a string")
            << QByteArray("{\"cmd\":\"pi") + '\0' + QByteArray("ng\",\"id\":\"z\"}")
            << QList<QJsonObject>{bad};
        QTest::newRow("raw tab inside a string")
            << QByteArray("{\"cmd\":\"ping\",\"id\":\"a\tb\"}") << QList<QJsonObject>{bad};
        // The backslash does not excuse the raw byte after it. A check that skipped the character
        // following each backslash would miss this one.
        QTest::newRow("raw control character after a backslash")
            << QByteArray("{\"cmd\":\"ping\",\"id\":\"\\\x05u\"}") << QList<QJsonObject>{bad};
        // The raw literal passes the escapes on as typed, and the parser turns them into a tab and
        // a NUL. The answer must contain both, so the id is not cut off at the NUL.
        QTest::newRow("escaped control characters")
            << QByteArray(R"({"cmd":"ping","id":"a\tb\u0000"})")
            << QList<QJsonObject>{
                   QJsonObject{{u"type"_s, u"pong"_s}, {u"id"_s, QString(u"a\tb"_s) + QChar(0)}}};
        // The same tab that is refused inside a string is plain white space between tokens.
        QTest::newRow("tab between tokens") << QByteArray("{\t\"cmd\":\"ping\",\"id\":\"t\"}")
                                            << QList<QJsonObject>{obj(R"({"type":"pong","id":"t"})")};
        QTest::newRow("ping") << QByteArray(R"({"cmd":"ping","id":"7"})")
                              << QList<QJsonObject>{obj(R"({"type":"pong","id":"7"})")};
        QTest::newRow("ping without id")
            << QByteArray(R"({"cmd":"ping"})") << QList<QJsonObject>{obj(R"({"type":"pong","id":""})")};
        // A null is treated like a missing key and not like a value of the wrong type, so the
        // answer equals that of the row above.
        QTest::newRow("null id is absent") << QByteArray(R"({"cmd":"ping","id":null})")
                                           << QList<QJsonObject>{obj(R"({"type":"pong","id":""})")};
        // This is the line the splitter hands over when the sender ends its lines with CRLF.
        QTest::newRow("carriage return accepted") << QByteArray("{\"cmd\":\"ping\",\"id\":\"r\"}\r")
                                                  << QList<QJsonObject>{obj(R"({"type":"pong","id":"r"})")};
        QTest::newRow("unknown keys ignored") << QByteArray(R"({"cmd":"ping","id":"k","extra":[1,2]})")
                                              << QList<QJsonObject>{obj(R"({"type":"pong","id":"k"})")};
        // Commands are matched exactly, and the error repeats the command as it was received.
        QTest::newRow("letter case differs")
            << QByteArray(R"({"cmd":"Ping","id":"c"})")
            << QList<QJsonObject>{
                   obj(R"({"type":"result","id":"c","ok":false,"error":"Unknown command: Ping"})")};
        QTest::newRow("unknown without id")
            << QByteArray(R"({"cmd":"launch missiles"})")
            << QList<QJsonObject>{
                   obj(R"({"type":"result","id":"","ok":false,"error":"Unknown command: launch missiles"})")};
        // Silent even though an id is given; the effect of such a command is a signal, tested
        // further below.
        QTest::newRow("inbox_updated is silent")
            << QByteArray(R"({"cmd":"inbox_updated","id":"u"})") << QList<QJsonObject>{};
        QTest::newRow("show_inbox is silent")
            << QByteArray(R"({"cmd":"show_inbox","inboxItemId":"i"})") << QList<QJsonObject>{};
    }

    void immediateAnswers() {
        QFETCH(QByteArray, line);
        QFETCH(QList<QJsonObject>, expected);
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();

        protocol.handleDaemonLine(line);
        // Read without waiting, so the answer has to be in the pipe by the time the call returns.
        QCOMPARE(capture.lines(), expected);
        // Nothing further arrives later either.
        QTest::qWait(20);
        // The wait turned the event loop, so a queued second answer or an accidental notification
        // would have shown up by now.
        QCOMPARE(capture.lines(), expected);
        QVERIFY(center.added.isEmpty());
    }

    // Both lines need the centre's state, so the test waits for them instead of reading at once.
    // They must come out in the order they were asked for.
    void statusAndReadyCarryTheAuthorisationState() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        center.status = NotificationCenter::AuthorizationStatus::denied;

        protocol.emitReadyLine();
        protocol.handleDaemonLine(R"({"cmd":"status","id":"s1"})");
        const QList<QJsonObject> lines = capture.waitForLines(2);
        QCOMPARE(lines, (QList<QJsonObject>{obj(R"({"type":"ready","authStatus":"denied"})"),
                                            obj(R"({"type":"status","id":"s1","authStatus":"denied"})")}));
        // Telling the state must not make the centre ask the user for permission.
        QCOMPARE(center.authorizationRequests, 0);
    }

    void notifyPostsAndAnswersWithItsId() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        QSignalSpy notified(&protocol, &NotifierProtocol::notifyReceived);

        protocol.handleDaemonLine(
            R"({"cmd":"notify","id":"n1","title":"有人提到你","body":"看这里","inboxItemId":"it"})");
        // Has neither id nor title nor body, so the protocol has to fill in a fresh id, the
        // default title and an empty body.
        protocol.handleDaemonLine(R"({"cmd":"notify"})");
        const QList<QJsonObject> lines = capture.waitForLines(2);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), obj(R"({"type":"result","id":"n1","ok":true,"authStatus":"authorized"})"));
        const QString freshId = lines.at(1).value(u"id"_s).toString();
        // A UUID has 32 hexadecimal digits and 4 hyphens, 36 characters in all. The next check
        // demands upper case.
        QCOMPARE(freshId.size(), 36);
        QCOMPARE(freshId, freshId.toUpper());
        QCOMPARE(lines.at(1).value(u"ok"_s), QJsonValue(true));

        QCOMPARE(center.added.size(), 2);
        QCOMPARE(center.added.at(0).first, u"n1"_s);
        QCOMPARE(center.added.at(0).second.title, u"有人提到你"_s);
        // The generated id must be the same in the answer and in the centre, or the sender could
        // not relate later clicks to its command.
        QCOMPARE(center.added.at(1).first, freshId);
        QCOMPARE(center.added.at(1).second.title, u"Burrowly"_s);
        QCOMPARE(center.added.at(1).second.body, QString());

        QCOMPARE(notified.size(), 2);
        QCOMPARE(notified.at(0).at(0).toString(), u"有人提到你"_s);
        // The third signal argument is the inbox item. It stays nullopt for the command without
        // one instead of turning into an empty text.
        QCOMPARE(notified.at(0).at(2).value<std::optional<QString>>(), std::optional<QString>(u"it"_s));
        QCOMPARE(notified.at(1).at(2).value<std::optional<QString>>(), std::nullopt);
    }

    // A line read on the reader thread reaches the centre and raises its signals on the
    // main thread only.
    void effectsRunOnTheMainThread() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        QThread *signalThread = nullptr;
        // The direct connection makes the lambda run on whichever thread emits. With the default
        // kind the call would be queued to the protocol's thread and the check could not fail.
        QObject::connect(
            &protocol, &NotifierProtocol::notifyReceived, &protocol,
            [&] { signalThread = QThread::currentThread(); }, Qt::DirectConnection);
        std::unique_ptr<QThread> reader(QThread::create(
            [&protocol] { protocol.handleDaemonLine(R"({"cmd":"notify","id":"t1","title":"T"})"); }));
        reader->start();
        // The main thread blocks here without turning its loop, so handling the line must not
        // depend on the main thread answering at once.
        QVERIFY(reader->wait(5000));
        QCOMPARE(capture.waitForLines(1).size(), 1);
        // Compares the whole list: one notification, added from this thread and not from the
        // reader.
        QCOMPARE(center.addCallers, QList<QThread *>{QThread::currentThread()});
        QCOMPARE(signalThread, QThread::currentThread());
    }

    // "Show the inbox" and "show an item with an empty id" are different requests, and the signal
    // has to keep them apart.
    void showInboxKeepsAbsentApartFromEmpty() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        QSignalSpy shown(&protocol, &NotifierProtocol::showInboxRequested);
        QSignalSpy updated(&protocol, &NotifierProtocol::inboxUpdateRequested);

        protocol.handleDaemonLine(R"({"cmd":"show_inbox"})");
        protocol.handleDaemonLine(R"({"cmd":"show_inbox","inboxItemId":""})");
        protocol.handleDaemonLine(R"({"cmd":"inbox_updated"})");
        // Effects cross to the main thread, so they arrive on a later turn.
        QCOMPARE(shown.size(), 0);
        QTRY_COMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).at(0).value<std::optional<QString>>(), std::nullopt);
        // An optional that holds an empty text, which is not equal to nullopt.
        QCOMPARE(shown.at(1).at(0).value<std::optional<QString>>(), std::optional<QString>(QString()));
        QCOMPARE(updated.size(), 1);
    }

    // A reader that outruns the main thread waits once enough commands are queued for it,
    // and goes on as the main thread works them off: none is lost on the way.
    void readerWaitsWhileTheMainThreadIsBehind() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        QSignalSpy updated(&protocol, &NotifierProtocol::inboxUpdateRequested);
        // Has to be well above the number of commands that may wait, or the reader would never be
        // held back. The last check asks that fewer than half, 300, were handed over.
        constexpr int sent = 600;
        std::atomic<int> handed{0};
        std::thread reader([&]() {
            for (int i = 0; i < sent; ++i) {
                protocol.handleDaemonLine(R"({"cmd":"inbox_updated"})");
                ++handed;
            }
        });
        // The main thread does not turn its loop here, so nothing queued is handled.
        QThread::msleep(300);
        // Taken while nothing has been worked off yet. A reader that did not wait would have had
        // 300 ms to get through all 600 short lines.
        const int whileBehind = handed.load();
        // This turns the event loop, which works off the queue and lets the reader go on.
        QTRY_COMPARE_WITH_TIMEOUT(updated.size(), sent, 10000);
        // Joining must come after the loop has run. Done earlier, it would block this thread while
        // the reader waits for it.
        reader.join();
        QCOMPARE(handed.load(), sent);
        QVERIFY2(whileBehind < sent / 2, qPrintable(QString::number(whileBehind)));
    }

    // The reader thread, the splitter and the protocol together: bytes in, lines out.
    void readerHandlesLinesInOrderAndDropsTheUnterminatedRest() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        PipedReader input(protocol);
        QVERIFY(input.isOpen());

        const auto send = [&](const QByteArray &bytes) {
            QCOMPARE(::write(input.writeEnd(), bytes.constData(), size_t(bytes.size())),
                     ssize_t(bytes.size()));
        };
        // Ends in the middle of the second command, so its first half has to be kept until the
        // next write.
        send("{\"cmd\":\"ping\",\"id\":\"1\"}\n{\"cmd\":\"pi");
        QCOMPARE(capture.waitForLines(1).size(), 1);
        // Completes the second ping, adds an empty line that gets no answer, and begins a third
        // ping without a line feed.
        send("ng\",\"id\":\"2\"}\n\n{\"cmd\":\"ping\",\"id\":\"3\"}");
        // Waits for the second answer before the pipe is closed, so the end of input is the only
        // thing left to happen.
        capture.waitForLines(2);
        ::close(input.writeEnd());
        // Closing the write end makes the reader see the end of its input and report it. Only then
        // may the read end be closed.
        QTRY_VERIFY(input.ended.load());
        input.closeReadEnd();

        // The third ping is complete JSON but lacks its line feed, so it is dropped at the end and
        // not answered.
        QCOMPARE(capture.lines(), (QList<QJsonObject>{obj(R"({"type":"pong","id":"1"})"),
                                                      obj(R"({"type":"pong","id":"2"})")}));
    }

    // A line far beyond the cap is answered once, as a bad line, and the next one as usual;
    // the writer runs on a thread of its own because the pipe fills long before the end.
    void readerAnswersAnOverlongLineOnceAndGoesOn() {
        ProtocolRig rig;
        auto [capture, center, protocol] = rig.parts();
        PipedReader input(protocol);
        QVERIFY(input.isOpen());

        std::atomic<bool> written{false};
        // Copies the descriptor into the lambda. The thread closes that end itself when it is
        // done, and this tells the reader that the input is over.
        std::thread writer([&, fd = input.writeEnd()]() {
            const QByteArray chunk(256 * 1024, ' ');
            // A ping padded with spaces is valid JSON at any length: only the cap refuses it.
            const QByteArray head("{\"cmd\":\"ping\",\"id\":\"long\"}");
            bool ok = ::write(fd, head.constData(), size_t(head.size())) == head.size();
            // 12 chunks of 256 KiB put 3 MiB of spaces behind the ping, far past the cap. The loop
            // stops at the first write that fails or falls short.
            for (int i = 0; ok && i < 12; ++i)
                ok = ::write(fd, chunk.constData(), size_t(chunk.size())) == chunk.size();
            const QByteArray tail("\n{\"cmd\":\"ping\",\"id\":\"after\"}\n");
            ok = ok && ::write(fd, tail.constData(), size_t(tail.size())) == tail.size();
            written = ok;
            ::close(fd);
        });
        // Polls while turning the event loop, so the main thread does not hold up the reader while
        // the long line streams through.
        QTRY_VERIFY_WITH_TIMEOUT(input.ended.load(), 20000);
        writer.join();
        input.closeReadEnd();
        // Checked after the join. Without it, a writer that broke off early could make the answers
        // misleading.
        QVERIFY(written.load());
        // One answer for the long line, without an id although it began with one, and then the
        // normal answer to the next ping.
        QCOMPARE(capture.waitForLines(2),
                 (QList<QJsonObject>{obj(R"({"type":"result","ok":false,"error":"Invalid JSON command"})"),
                                     obj(R"({"type":"pong","id":"after"})")}));
    }

    // Three threads share one OutputWriter. If pieces of two lines were mixed, the JSON would not
    // parse or a payload would come back changed.
    void writerKeepsLinesWholeAcrossThreads() {
        LineCapture capture;
        OutputWriter output(capture.writeFd());
        const QString payload(3000, u'x'); // longer than one atomic pipe write
        constexpr int perThread = 40;
        std::vector<std::thread> threads;
        // Counts the polling rounds below, not threads, and puts an end to the loop if lines go
        // missing.
        std::atomic<int> readers{0};
        for (int t = 0; t < 3; ++t)
            threads.emplace_back([&, t]() {
                for (int i = 0; i < perThread; ++i)
                    output.writeLine({{u"t"_s, t}, {u"i"_s, i}, {u"p"_s, payload}});
            });
        // Drain while the threads write, or the pipe fills and the writers block.
        QList<QJsonObject> lines;
        // Goes on until all 3 * 40 = 120 lines are in. Reading has to happen before the joins,
        // since a blocked writer would never finish.
        while (lines.size() < 3 * perThread) {
            lines = capture.lines();
            QTest::qWait(1);
            ++readers;
            QVERIFY(readers < 20000);
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(lines.size(), 3 * perThread);
        // Only the payload is checked. The order in which lines of different threads arrive is
        // left open.
        for (const QJsonObject &line : lines)
            QCOMPARE(line.value(u"p"_s).toString(), payload);
    }
};

// The main thread's event loop comes from the QCoreApplication made here; the queued effects
// tested above depend on it.
QTEST_GUILESS_MAIN(TestNotifierProtocol)
#include "tst_NotifierProtocol.moc"
