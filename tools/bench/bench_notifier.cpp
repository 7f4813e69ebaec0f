// Measures the notifier against the desktop's stock tool and its protocol throughput on
// a private desktop (session bus, Xvfb, dunst). Prints figures; asserts nothing.
#include "DesktopStack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// Sorts its own copy, so the caller's list keeps its order. An even count averages the middle two,
// so 4, 1, 3, 2 gives 2.5; an empty list gives 0.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Milliseconds from process start to its first line on stdout.
double timeToFirstLine(const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // waitForReadyRead returns as soon as output arrives, so the 5 ms slice does not round the
    // result. The state check ends the loop for a program that exits without printing a line or
    // never starts.
    while (!process.canReadLine() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(5);
    // Taken before the wait below, so the rest of the process's life is not counted.
    const double elapsed = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(5000);
    return elapsed;
}

// Milliseconds from process start to its exit.
double timeToExit(const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    // A run that hangs is cut off here and counts as about 5000 ms.
    process.waitForFinished(5000);
    return timer.nsecsElapsed() / 1e6;
}

// Processor time (user + system) in milliseconds that one run of the program took as a
// whole process, from wait4: everything it loaded and did, not just its own code.
double cpuTimeOfRun(const QString &program, const QStringList &arguments, const QProcessEnvironment &env) {
    // Owns the bytes that argv and envp point into, so it must live until the child has called
    // exec. Arguments come first and the environment after them: with two arguments argCount is 3,
    // and entries 0 to 2 go to argv.
    std::vector<QByteArray> storage;
    storage.push_back(program.toLocal8Bit());
    for (const QString &argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    const qsizetype argCount = qsizetype(storage.size());
    for (const QString &entry : env.toStringList())
        storage.push_back(entry.toLocal8Bit());
    std::vector<char *> argv, envp;
    for (qsizetype i = 0; i < qsizetype(storage.size()); ++i)
        (i < argCount ? argv : envp).push_back(storage[size_t(i)].data());
    // execvpe finds the end of both arrays by their null entry.
    argv.push_back(nullptr);
    envp.push_back(nullptr);

    // The strings and arrays are built before the fork, which leaves the child only plain system
    // calls and the exec. If the exec fails, _exit ends the child without flushing the stdio
    // buffers it copied from the parent, and status 127 makes the parent return -1.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    if (pid < 0)
        return -1;
    int status = 0;
    rusage usage{};
    // wait4 reports this one child, together with descendants it has itself waited for, so earlier
    // runs do not leak into the figure. A signal or a non-zero exit status counts as failure.
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const auto ms = [](const timeval &t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Overrides only the bus address, so that dunstctl reaches the private dunst and not one in the
// developer's own session.
void closeAll(const QProcessEnvironment &env) {
    QProcess::execute(u"env"_s, {u"DBUS_SESSION_BUS_ADDRESS="_s + env.value(u"DBUS_SESSION_BUS_ADDRESS"_s),
                                 u"dunstctl"_s, u"close-all"_s});
}
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    // Has to follow the construction of the application object, which applicationDirPath depends
    // on.
    if (companionPath().isEmpty())
        qputenv("BURROWLY_COMPANION",
                (QCoreApplication::applicationDirPath() + u"/../../bin/burrowly-companion"_s).toUtf8());

    DesktopStack stack;
    if (!stack.start()) {
        std::fprintf(stderr, "cannot start the desktop stack: %s\n", qPrintable(stack.errorString()));
        return 1;
    }
    const QProcessEnvironment env = stack.environment();
    constexpr int rounds = 25;

    QList<double> ours, stock;
    // The two programs alternate, so a change in machine load during the run affects both medians
    // alike.
    for (int i = 0; i < rounds; ++i) {
        ours << timeToFirstLine(companionPath(),
                                {u"--notify"_s, u"--id"_s, u"bench-%1"_s.arg(i), u"--title"_s,
                                 u"小林 提到了你"_s, u"--body"_s, u"周五之前能看一下吗？"_s},
                                env);
        stock << timeToExit(u"notify-send"_s, {u"小林 提到了你"_s, u"周五之前能看一下吗？"_s}, env);
        // Clears the screen after rounds 10 and 20, outside the timed calls, so that notifications
        // do not pile up.
        if (i % 10 == 9)
            closeAll(env);
    }
    std::printf("one notification, process start to result (%d rounds, dunst on a private bus)\n", rounds);
    std::printf("  burrowly-companion --notify  median %7.2f ms (to its result line)\n", median(ours));
    std::printf("  notify-send                  median %7.2f ms (to its exit)\n", median(stock));
    std::printf("  ratio companion / notify-send  %.2f\n\n", median(ours) / median(stock));

    // Whole-process processor time, each of our short modes in turn with notify-send
    // posting the same notification; the first pair only warms the caches.
    const QString title = u"小林 提到了你"_s;
    const QString body = u"周五之前能看一下吗？"_s;
    QList<double> notifyCpu, statusCpu, stockCpu;
    bool failed = false;
    // Makes 26 passes and drops the first, leaving 25 values for each companion mode. notify-send
    // runs after each mode and so collects 50.
    for (int i = 0; i <= rounds; ++i) {
        const double notify = cpuTimeOfRun(
            companionPath(),
            {u"--notify"_s, u"--id"_s, u"cpu-%1"_s.arg(i), u"--title"_s, title, u"--body"_s, body}, env);
        const double stockNotify = cpuTimeOfRun(u"notify-send"_s, {title, body}, env);
        const double status = cpuTimeOfRun(companionPath(), {u"--status"_s}, env);
        const double stockStatus = cpuTimeOfRun(u"notify-send"_s, {title, body}, env);
        // Remembers a failure from any pass, the warm-up included, for the note under the ratios.
        failed = failed || notify < 0 || stockNotify < 0 || status < 0 || stockStatus < 0;
        if (i > 0) {
            notifyCpu << notify;
            statusCpu << status;
            stockCpu << stockNotify << stockStatus;
        }
        if (i % 10 == 9)
            closeAll(env);
    }
    std::printf("processor time of the whole process, user + system (%d pairs each, in turn)\n", rounds);
    std::printf("  burrowly-companion --notify  median %7.2f ms\n", median(notifyCpu));
    std::printf("  burrowly-companion --status  median %7.2f ms\n", median(statusCpu));
    std::printf("  notify-send                  median %7.2f ms\n", median(stockCpu));
    std::printf("  ratio --notify / notify-send   %.2f (target <= 1.40)\n",
                median(notifyCpu) / median(stockCpu));
    std::printf("  ratio --status / notify-send   %.2f (target <= 1.40)\n%s\n",
                median(statusCpu) / median(stockCpu), failed ? "  SOME RUNS FAILED\n" : "");

    constexpr int pings = 100000;
    QByteArray input;
    // The longest line, with a five-digit id, takes 28 bytes, so 32 per ping avoids any regrowth.
    input.reserve(pings * 32);
    for (int i = 0; i < pings; ++i)
        input += "{\"cmd\":\"ping\",\"id\":\"" + QByteArray::number(i) + "\"}\n";
    QProcess daemon;
    daemon.setProcessEnvironment(env);
    daemon.start(companionPath(), {u"--daemon"_s});
    daemon.waitForStarted();
    QElapsedTimer timer;
    timer.start();
    qsizetype offset = 0;
    QByteArray out;
    QSet<QByteArray> ids;
    int pongs = 0;
    // Ends when all answers are in or after two minutes, so lost pongs cannot hang the benchmark.
    while (pongs < pings && timer.elapsed() < 120000) {
        if (offset < input.size()) {
            // Feeding at most 64 KiB per pass and reading in between keeps the daemon from
            // blocking on a full output pipe while its input is still being sent.
            const qint64 chunk = std::min<qint64>(input.size() - offset, 64 * 1024);
            daemon.write(input.constData() + offset, chunk);
            offset += chunk;
        }
        // No event loop runs here, so these two calls are what moves the data: the first pushes
        // what the pipe accepts without waiting, the second waits up to 1 ms for answers.
        daemon.waitForBytesWritten(0);
        daemon.waitForReadyRead(1);
        out += daemon.readAllStandardOutput();
        qsizetype newline;
        qsizetype start = 0;
        while ((newline = out.indexOf('\n', start)) >= 0) {
            const QByteArray line = out.mid(start, newline - start);
            start = newline + 1;
            if (line.contains("\"pong\"")) {
                ++pongs;
                // Skips the six characters of the key and its opening quote, then reads up to the
                // closing quote. This relies on the daemon writing no space after the colon.
                const qsizetype at = line.indexOf("\"id\":\"") + 6;
                ids.insert(line.mid(at, line.indexOf('"', at) - at));
            }
        }
        // Drops the complete lines and keeps a partial last one, which the next read continues.
        out.remove(0, start);
    }
    // The clock stops before the shutdown, which begins with end of file on the daemon's input.
    const double seconds = timer.nsecsElapsed() / 1e9;
    daemon.closeWriteChannel();
    daemon.waitForFinished(10000);
    std::printf("ping round trips through one --daemon process\n");
    // Both counts must match: 100000 pongs with only 99999 distinct ids means that one answer came
    // twice and another is missing.
    std::printf("  %d pings, %d pongs, %lld distinct ids, %s\n", pings, pongs, qlonglong(ids.size()),
                pongs == pings && ids.size() == pings ? "none lost" : "SOME LOST");
    std::printf("  %.2f s, %.0f round trips per second\n", seconds, pongs / seconds);
    return 0;
}
