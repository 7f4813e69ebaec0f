// Streams a long mix of notifier commands (pings, status, notify, inbox_updated, bad JSON,
// unknown commands, bytes that are not UTF-8, NUL bytes, CRLF and 1 MiB lines) through one
// companion in notifier mode on a private desktop, checks every answer, and prints the rate,
// the answers and the resident memory of the companion and of the notification server.
//   bench_soak [lines [notify-every [long-line-every]]]
//   (1 000 000 lines, 1 notify in 1 000, 1 line of 1 MiB in 2 000 by default; 0 for none)
//
// dunst answers Notify calls slower than a stream of 1 notify in 100 lines brings them
// (the stream alone runs at about 17 000 lines/s): more than 128 calls wait on the bus, the
// rest are refused ("The maximum number of pending replies per connection has been
// reached"), which the companion reports as failed results, and the run waits on dunst.
// 1 in 1 000 stays within what dunst keeps up with.
#include "CompanionUnderLoad.h"
#include "DesktopStack.h"
#include "ProtocolSoak.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
using bench::cpuSeconds;
} // namespace

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (companionPath().isEmpty())
        qputenv("BURROWLY_COMPANION",
                (QCoreApplication::applicationDirPath() + u"/../../bin/burrowly-companion"_s).toUtf8());
    const qint64 total = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;
    if (total < 10000) {
        std::fprintf(stderr, "bench_soak: at least 10000 lines\n");
        return 2;
    }

    DesktopStack::Options options;
    options.notificationServer = false;
    DesktopStack stack(options);
    if (!stack.start()) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(stack.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    std::unique_ptr<QProcess> dunst;
    QString error;
    if (!soak::startShortLivedNotificationServer(stack, dir.path(), dunst, &error)) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(error));
        return 1;
    }

    soak::Mix mix;
    mix.notifyEvery = argc > 2 ? QByteArray(argv[2]).toInt() : 1000;
    if (argc > 3)
        mix.longLineEvery = QByteArray(argv[3]).toInt();
    soak::SoakRun run(stack.environment(), mix);
    if (!run.start()) {
        std::fprintf(stderr, "bench_soak: %s\n", qPrintable(run.errors().join(u'\n')));
        return 1;
    }
    const qint64 dunstStart = soak::residentKiB(dunst->processId());
    QElapsedTimer timer;
    timer.start();
    bool ok = run.send(10000) && run.settle(120000);
    const qint64 early = soak::residentKiB(run.pid());
    const qint64 dunstEarly = soak::residentKiB(dunst->processId());
    // Progress every 100 000 lines, so a long run shows where it stands.
    while (ok && run.linesSent() < total) {
        const qint64 step = std::min<qint64>(100000 - run.linesSent() % 100000, total - run.linesSent());
        ok = run.send(step) && run.settle(120000);
        std::fprintf(stderr, "  %lld lines, companion %lld KiB, dunst %lld KiB\n", run.linesSent(),
                     soak::residentKiB(run.pid()), soak::residentKiB(dunst->processId()));
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const double companionCpu = cpuSeconds(run.pid());
    const double dunstCpu = cpuSeconds(dunst->processId());
    const qint64 late = soak::residentKiB(run.pid());
    const qint64 dunstLate = soak::residentKiB(dunst->processId());
    ok = run.finish(60000) && ok;

    std::printf("lines               %lld (1 notify in %d, 1 line of 1 MiB in %d)\n", run.linesSent(),
                mix.notifyEvery, mix.longLineEvery);
    std::printf("bytes               %.1f MB\n", run.bytesSent() / 1e6);
    std::printf("time                %.1f s\n", seconds);
    std::printf("rate                %.0f lines/s\n", run.linesSent() / seconds);
    std::printf("answers             %lld\n", run.answersRead());
    std::printf("notifications       %lld shown, %lld refused by the server\n", run.notificationsDelivered(),
                run.notificationsRefused());
    std::printf("CPU                 companion %.1f s, dunst %.1f s\n", companionCpu, dunstCpu);
    std::printf("companion RSS       %lld KiB after 10 000 lines, %lld KiB at the end (%+.1f %%)\n", early,
                late, 100.0 * double(late - early) / double(early));
    std::printf("dunst RSS           %lld KiB at start, %lld KiB after 10 000 lines, %lld KiB at the end\n",
                dunstStart, dunstEarly, dunstLate);
    std::printf("answers check       %s\n", ok ? "every line answered once, whole" : "FAILED");
    for (const QString &line : run.errors())
        std::printf("  %s\n", qPrintable(line));
    dunst->terminate();
    if (!dunst->waitForFinished(3000)) {
        dunst->kill();
        dunst->waitForFinished(3000);
    }
    return ok ? 0 : 1;
}
