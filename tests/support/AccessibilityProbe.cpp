/*
 * Lets tests look at an application through the accessibility bus, using two child processes.
 * AccessibilityBus runs the bus launcher and talks to it through gdbus; AtspiProbe runs a Python
 * script and exchanges one JSON object per line with it. Lines from the script are sorted into
 * events and replies as they arrive, and the waiting methods search those lists. Both classes need
 * a successful start() before their other calls can get answers. Waiting spins an event loop, so
 * this process can itself be the one inspected.
 */
#include "AccessibilityProbe.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>

using namespace Qt::StringLiterals;

AccessibilityBus::AccessibilityBus(QProcessEnvironment environment)
    : m_env(std::move(environment)) {
    // Without a display the launcher cannot announce the bus on the X root window; the
    // settings it keeps for the flags stay in its memory rather than in a dconf database.
    m_env.remove(u"DISPLAY"_s);
    m_env.insert(u"GSETTINGS_BACKEND"_s, u"memory"_s);
}

AccessibilityBus::~AccessibilityBus() {
    if (m_launcher.state() == QProcess::NotRunning)
        return;
    m_launcher.terminate();
    if (!m_launcher.waitForFinished(3000))
        m_launcher.kill();
    // Collects the process after a kill; if it has already finished, this returns at once.
    m_launcher.waitForFinished(3000);
}

// Blocks without running the event loop, for up to ten seconds. On failure the output argument is
// left untouched and m_error holds the reason.
bool AccessibilityBus::callBus(const QStringList &arguments, QByteArray *output) {
    QProcess call;
    call.setProcessEnvironment(m_env);
    call.start(u"gdbus"_s, QStringList{u"call"_s, u"--session"_s} + arguments);
    if (!call.waitForFinished(10000) || call.exitStatus() != QProcess::NormalExit || call.exitCode() != 0) {
        m_error = u"gdbus %1: %2"_s.arg(arguments.join(u' '), QString::fromUtf8(call.readAllStandardError()));
        return false;
    }
    if (output)
        *output = call.readAllStandardOutput();
    return true;
}

bool AccessibilityBus::start() {
    m_launcher.setProcessEnvironment(m_env);
    m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_launcher.start(u"/usr/libexec/at-spi-bus-launcher"_s, {u"--launch-immediately"_s});
    if (!m_launcher.waitForStarted(5000)) {
        m_error = u"at-spi-bus-launcher did not start"_s;
        return false;
    }
    // A started process does not yet own its bus name, so the name is polled for. NameHasOwner
    // only asks and does not activate the service; gdbus prints the answer as "(true,)".
    const bool owned = AtspiProbe::waitUntil(
        [this] {
            QByteArray out;
            return callBus({u"-d"_s, u"org.freedesktop.DBus"_s, u"-o"_s, u"/org/freedesktop/DBus"_s, u"-m"_s,
                            u"org.freedesktop.DBus.NameHasOwner"_s, u"org.a11y.Bus"_s},
                           &out) &&
                   out.contains("true");
        },
        10000);
    // Replaces whatever the last failed poll left in m_error.
    if (!owned)
        m_error = u"org.a11y.Bus never appeared"_s;
    return owned;
}

bool AccessibilityBus::setScreenReaderEnabled(bool on) {
    // Properties.Set takes its value as a variant, which the angle brackets denote in gdbus's text
    // format.
    return callBus({u"-d"_s, u"org.a11y.Bus"_s, u"-o"_s, u"/org/a11y/bus"_s, u"-m"_s,
                    u"org.freedesktop.DBus.Properties.Set"_s, u"org.a11y.Status"_s, u"ScreenReaderEnabled"_s,
                    on ? u"<true>"_s : u"<false>"_s});
}

// The condition is tested at once, then every 5 ms, and once more after the loop. It may thus run
// again after returning true and must tolerate that. The deadline is looked at only between calls,
// so a condition that blocks can overrun it.
bool AtspiProbe::waitUntil(const std::function<bool()> &done, int timeoutMs) {
    // A real event loop rather than QTest::qWaitFor's polls with sleeps in between: the
    // probe's calls into this process are answered as they come, not once per sleep.
    const QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer check;
    check.setInterval(5);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    if (done())
        return true;
    check.start();
    loop.exec();
    return done();
}

AtspiProbe::AtspiProbe() {
    QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { readLines(); });
}

AtspiProbe::~AtspiProbe() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // End of input gives the script a chance to leave by itself before it is killed.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool AtspiProbe::start(const QProcessEnvironment &environment) {
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system interpreter: that is where Debian's python3-gi lives.
    m_process.start(u"/usr/bin/python3"_s, {testsupport::sourceDir() + u"/tests/support/atspi_probe.py"_s});
    if (!m_process.waitForStarted(5000))
        return false;
    // The wait also ends when the script exits, so an early failure does not use up the 20
    // seconds; the second m_ready test tells the two endings apart.
    return waitUntil([this] { return m_ready || m_process.state() == QProcess::NotRunning; }, 20000) &&
           m_ready;
}

void AtspiProbe::readLines() {
    m_buffer += m_process.readAllStandardOutput();
    // A read may stop in the middle of a line, so an unfinished rest stays in the buffer for the
    // next call. Lines that are not JSON objects have no type and are dropped.
    for (qsizetype end = m_buffer.indexOf('\n'); end >= 0; end = m_buffer.indexOf('\n')) {
        const QByteArray line = m_buffer.left(end);
        m_buffer.remove(0, end + 1);
        const QJsonObject object = QJsonDocument::fromJson(line).object();
        const QString type = object.value(u"type"_s).toString();
        if (type == u"ready"_s)
            m_ready = true;
        else if (type == u"event"_s)
            m_events.append(object);
        else if (type == u"reply"_s)
            m_replies.append(object);
    }
}

// Searches from the oldest kept event and does not remove the match, so an event that came before
// the call counts, and asking again finds the same one. The result is empty on timeout.
QJsonObject AtspiProbe::waitForEvent(const std::function<bool(const QJsonObject &)> &matches, int timeoutMs) {
    QJsonObject found;
    waitUntil(
        [&] {
            for (const QJsonObject &event : std::as_const(m_events)) {
                if (matches(event)) {
                    found = event;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return found;
}

// The id ties a reply to its command, so a late answer to a request that timed out is not taken
// for this one. An empty object means no reply came.
QJsonObject AtspiProbe::request(QJsonObject command, int timeoutMs) {
    const int id = m_nextId++;
    command.insert(u"id"_s, id);
    m_process.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    QJsonObject reply;
    waitUntil(
        [&] {
            for (qsizetype i = 0; i < m_replies.size(); ++i) {
                if (m_replies.at(i).value(u"id"_s).toInt() == id) {
                    // Taking the reply out makes a repeated test fail to find it, which is why the
                    // result of waitUntil is ignored and reply is returned.
                    reply = m_replies.takeAt(i);
                    return true;
                }
            }
            // A script that has ended will not answer, so this stops the wait early.
            return m_process.state() == QProcess::NotRunning;
        },
        timeoutMs);
    return reply;
}

QJsonArray AtspiProbe::applications() {
    // A timeout and an empty answer look the same here, as missing keys turn into an empty array.
    return request({{u"cmd"_s, u"apps"_s}}).value(u"apps"_s).toArray();
}

QJsonObject AtspiProbe::tree(qint64 pid) {
    return request({{u"cmd"_s, u"tree"_s}, {u"pid"_s, pid}}).value(u"tree"_s).toObject();
}

QJsonObject AtspiProbe::focused(qint64 pid) {
    return request({{u"cmd"_s, u"focused"_s}, {u"pid"_s, pid}}).value(u"focused"_s).toObject();
}

// Lists a node before its children, depth first: a root with children A and B, where A has child
// C, gives root, A, C, B.
QList<QJsonObject> AtspiProbe::flatten(const QJsonObject &tree) {
    QList<QJsonObject> nodes;
    if (tree.isEmpty())
        return nodes;
    nodes.append(tree);
    for (const QJsonValue &child : tree.value(u"children"_s).toArray())
        nodes += flatten(child.toObject());
    return nodes;
}

bool AtspiProbe::hasState(const QJsonObject &object, const QString &state) {
    return object.value(u"states"_s).toArray().contains(state);
}
