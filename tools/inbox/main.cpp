// burrowly-inbox: looks at the daemon's state through the companion's own store.
//
//   burrowly-inbox dump          one JSON object: items, openCount, health, webAppUrl, petMood
//   burrowly-inbox watch         one line per store notification until SIGINT/SIGTERM
//   burrowly-inbox run ARGS...   one run of the daemon's program; its result as JSON
//
// Paths come from the same environment the companion reads (HOME, BURROWLY_CONFIG_PATH,
// BURROWLY_CLI_PATH, BURROWLY_NODE_BIN).

#include "model/DateFormatters.h"
#include "store/InboxStoreBridge.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const char usage[] = "usage: burrowly-inbox dump | watch | run ARGS...\n";

// Returns the exit status, so callers can print and leave in one statement. 2 marks a wrong
// command line, while 1 is used for a run that failed.
int badUsage(const QString &why) {
    std::fprintf(stderr, "burrowly-inbox: %s\n%s", why.toLocal8Bit().constData(), usage);
    return 2;
}

// Writes by length, so the bytes are never taken as a format. The flush matters for watch: into a
// pipe, lines would otherwise sit in the buffer.
void printLine(const QByteArray &line) {
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

QJsonObject itemJson(const InboxStoreBridge &store, const InboxItem &item) {
    return QJsonObject{
        {u"id"_s, item.id},
        {u"status"_s, rawValue(item.status)},
        {u"label"_s, label(item.status)},
        {u"isOpen"_s, isOpen(item.status)},
        {u"isAgentRunAlive"_s, store.isAgentRunAlive(item)},
        {u"senderSummary"_s, item.senderSummary()},
        {u"previewText"_s, item.previewText()},
        {u"createdAtCompact"_s, DateFormatters::formatCompact(item.createdAt)},
        {u"createdAtFull"_s, DateFormatters::formatFull(item.createdAt)},
    };
}

// Returns a QJsonValue rather than an object so that missing health can be null. In the same way
// firstError is null when there is none, and its key stays present.
QJsonValue healthJson(const InboxStoreBridge &store) {
    const std::optional<DaemonHealthStatus> &health = store.health();
    if (!health)
        return QJsonValue::Null;
    const std::optional<QString> firstError = health->firstError();
    return QJsonObject{
        {u"isProcessAlive"_s, store.isDaemonProcessAlive()},
        {u"isAnySpaceConnected"_s, store.isAnySpaceConnected()},
        {u"primarySpaceName"_s, health->primarySpaceName()},
        {u"firstError"_s, firstError ? QJsonValue(*firstError) : QJsonValue::Null},
    };
}

// Reports what the store holds at the moment and loads nothing itself, so a refresh has to come
// first.
QJsonObject dumpJson(const InboxStoreBridge &store) {
    QJsonArray items;
    for (const InboxItem &item : store.items())
        items.append(itemJson(store, item));
    return QJsonObject{
        {u"items"_s, items},
        {u"openCount"_s, store.openItems().size()},
        {u"health"_s, healthJson(store)},
        {u"webAppUrl"_s, store.webAppUrl()},
        {u"petMood"_s, store.petMood().toJson()},
    };
}

// At file scope because a signal handler receives nothing but the signal number. Index 0 is the
// end the event loop watches, index 1 the end the handler writes.
int signalPipe[2] = {-1, -1};

// May interrupt the program at any point, so it makes only a call that is allowed in a signal
// handler. Quitting is left to the notifier in the event loop.
void onSignal(int) {
    const char byte = 1;
    // Nothing to do about a full pipe: one byte already waiting is enough.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop from the main thread.
bool quitOnSignals(QCoreApplication &app) {
    // Non-blocking, so a write in the handler cannot hang the program on a full pipe;
    // close-on-exec keeps both ends out of programs it starts.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    // The byte is not read, because the first one already ends the loop.
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] { app.quit(); });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    // Installed last, when the pipe and its notifier exist, so a signal cannot reach the handler
    // before there is somewhere to write. On failure errno still holds the reason for runWatch to
    // print.
    return ::sigaction(SIGINT, &action, nullptr) == 0 && ::sigaction(SIGTERM, &action, nullptr) == 0;
}

int runWatch(QCoreApplication &app, InboxStoreBridge &store) {
    if (!quitOnSignals(app)) {
        std::perror("burrowly-inbox: signals");
        return 1;
    }
    // Connected before watching starts, so a notification sent during startWatching is printed
    // too.
    QObject::connect(&store, &InboxStoreBridge::changed, [&store] {
        // All four values go into one arg call, which fills the places in a single pass; a percent
        // sign in a value is not taken for another place.
        const QString line = u"%1 items=%2 open=%3 mood=%4"_s.arg(
            QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s),
            QString::number(store.items().size()), QString::number(store.openItems().size()),
            store.petMood().caseName());
        printLine(line.toUtf8());
    });
    store.startWatching();
    // Blocks until a signal leads to quit, which gives 0. Watching is then stopped while the store
    // and the application still exist.
    const int code = app.exec();
    store.stopWatching();
    return code;
}

int runCommand(QCoreApplication &app, InboxStoreBridge &store, const QStringList &args) {
    // Stays 1 unless a result reports success, so a loop that ends without one counts as a
    // failure.
    int exitCode = 1;
    // Runs go through the same path as the companion's actions; "agent-settings save"
    // takes its JSON from our stdin.
    std::optional<QByteArray> input;
    // value() gives an empty string past the end, so shorter argument lists simply do not match.
    if (args.value(0) == u"agent-settings" && args.value(1) == u"save") {
        QByteArray bytes;
        char buffer[4096];
        ssize_t n;
        // A pipe can deliver its data in pieces, so this reads until end of input; a read error
        // ends the loop as well. At a terminal it waits for the user to end the input.
        while ((n = ::read(0, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, n);
        // Set even when stdin was empty: empty input and no input are different values for the
        // runner.
        input = bytes;
    }
    // The callback uses local variables by reference. They stay valid because this function waits
    // in app.exec() until the callback quits the loop.
    store.cliRunner().run(args, input, [&](const CLICommandResult &result) {
        const QJsonObject json{
            {u"ok"_s, result.ok},         {u"exitCode"_s, result.exitCode}, {u"stdout"_s, result.stdout},
            {u"stderr"_s, result.stderr}, {u"message"_s, result.message()},
        };
        printLine(QJsonDocument(json).toJson(QJsonDocument::Compact));
        // The program's own exit code is only in the JSON; this tool reduces it to 0 or 1.
        exitCode = result.ok ? 0 : 1;
        app.quit();
    });
    app.exec();
    return exitCode;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return badUsage(u"missing command"_s);
    const QString command = args.takeFirst();

    InboxStoreBridge store;
    if (command == u"dump") {
        if (!args.isEmpty())
            return badUsage(u"dump takes no arguments"_s);
        // Fills the store once, without watching or an event loop, before dumpJson reads it.
        store.refresh();
        printLine(QJsonDocument(dumpJson(store)).toJson(QJsonDocument::Compact));
        return 0;
    }
    if (command == u"watch") {
        if (!args.isEmpty())
            return badUsage(u"watch takes no arguments"_s);
        return runWatch(app, store);
    }
    if (command == u"run") {
        if (args.isEmpty())
            return badUsage(u"run needs the program's arguments"_s);
        return runCommand(app, store, args);
    }
    return badUsage(u"unknown command: "_s + command);
}
