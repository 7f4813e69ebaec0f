// Measures the notifier against the desktop's stock tool and its protocol throughput on
// a private desktop (session bus, Xvfb, dunst). Prints figures; asserts nothing.
#include "DesktopStack.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    if (n == 0)
        return 0;
    return n % 2 ? values.at(n / 2) : (values.at(n / 2 - 1) + values.at(n / 2)) / 2;
}

// Milliseconds from process start to its first line on stdout.
double timeToFirstLine(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    while (!process.canReadLine() && process.state() != QProcess::NotRunning)
        process.waitForReadyRead(5);
    const double elapsed = timer.nsecsElapsed() / 1e6;
    process.waitForFinished(5000);
    return elapsed;
}

// Milliseconds from process start to its exit.
double timeToExit(const QString &program, const QStringList &arguments, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(5000);
    return timer.nsecsElapsed() / 1e6;
}

void closeAll(const QProcessEnvironment &env)
{
    QProcess::execute(u"env"_s, {u"DBUS_SESSION_BUS_ADDRESS="_s + env.value(u"DBUS_SESSION_BUS_ADDRESS"_s),
                                 u"dunstctl"_s, u"close-all"_s});
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (companionPath().isEmpty())
        qputenv("BURROWLY_COMPANION", (QCoreApplication::applicationDirPath() + u"/../../src/app/burrowly-companion"_s).toUtf8());

    DesktopStack stack;
    if (!stack.start()) {
        std::fprintf(stderr, "cannot start the desktop stack: %s\n", qPrintable(stack.errorString()));
        return 1;
    }
    const QProcessEnvironment env = stack.environment();
    constexpr int rounds = 25;

    QList<double> ours, stock;
    for (int i = 0; i < rounds; ++i) {
        ours << timeToFirstLine(companionPath(),
                                {u"--notify"_s, u"--id"_s, u"bench-%1"_s.arg(i), u"--title"_s, u"小林 提到了你"_s,
                                 u"--body"_s, u"周五之前能看一下吗？"_s},
                                env);
        stock << timeToExit(u"notify-send"_s, {u"小林 提到了你"_s, u"周五之前能看一下吗？"_s}, env);
        if (i % 10 == 9)
            closeAll(env);
    }
    std::printf("one notification, process start to result (%d rounds, dunst on a private bus)\n", rounds);
    std::printf("  burrowly-companion --notify  median %7.2f ms (to its result line)\n", median(ours));
    std::printf("  notify-send                  median %7.2f ms (to its exit)\n", median(stock));
    std::printf("  ratio companion / notify-send  %.2f\n\n", median(ours) / median(stock));

    constexpr int pings = 100000;
    QByteArray input;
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
    while (pongs < pings && timer.elapsed() < 120000) {
        if (offset < input.size()) {
            const qint64 chunk = std::min<qint64>(input.size() - offset, 64 * 1024);
            daemon.write(input.constData() + offset, chunk);
            offset += chunk;
        }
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
                const qsizetype at = line.indexOf("\"id\":\"") + 6;
                ids.insert(line.mid(at, line.indexOf('"', at) - at));
            }
        }
        out.remove(0, start);
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    daemon.closeWriteChannel();
    daemon.waitForFinished(10000);
    std::printf("ping round trips through one --daemon process\n");
    std::printf("  %d pings, %d pongs, %lld distinct ids, %s\n", pings, pongs, qlonglong(ids.size()),
                pongs == pings && ids.size() == pings ? "none lost" : "SOME LOST");
    std::printf("  %.2f s, %.0f round trips per second\n", seconds, pongs / seconds);
    return 0;
}
