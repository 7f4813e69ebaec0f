/*
 * Runs the companion on a private desktop and turns the kernel's tick counts into a share of one
 * core. launch brings up the desktop, the tray watcher, an optional compositor, the prepared home
 * and finally the companion, each step relying on those before it. The result owns all of them,
 * and its destructor takes them down again. measureSteady builds on this by reading cpuSeconds at
 * both ends of a quiet wait.
 */
#include "CompanionUnderLoad.h"

#include "StoreFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace bench {

namespace {

QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

} // namespace

void prepareHome(const QString &homeDir, const QString &configDir, const Scenario &scenario) {
    storefixtures::StateTree tree{homeDir};
    tree.makeItemsDir();
    for (int i = 0; i < scenario.items; ++i)
        tree.writeItem(storefixtures::item(u"item-%1"_s.arg(i, 5, 10, QLatin1Char('0')), minutesAgo(i + 1)));
    const QJsonObject spaces{{u"s1"_s, storefixtures::space(u"产品组"_s, true)}};
    // The status names this process as the daemon, so its pid belongs to a live process for as
    // long as the benchmark runs.
    testsupport::writeFileAtomically(
        tree.statusPath(), storefixtures::bytes(storefixtures::status(QCoreApplication::applicationPid(),
                                                                      minutesAgo(0), spaces)));
    // QSettings writes its file at the latest when it is destroyed at the end of this function, so
    // the preference is on disk before the companion starts.
    QSettings prefs(configDir + u"/burrowly-channel/companion.conf"_s, QSettings::IniFormat);
    prefs.setValue(u"burrowly.showDesktopPet"_s, scenario.petShown);
}

double cpuSeconds(qint64 pid) {
    QFile file(u"/proc/%1/stat"_s.arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = file.readAll();
    // Fields after the command name, which may itself hold spaces: state is field 3,
    // utime 14 and stime 15.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // The list begins at field 3, so field 14 is index 11 and field 15 is index 12, which needs at
    // least 13 entries. At 100 ticks per second, 250 user and 50 system ticks give 3.0 seconds.
    if (fields.size() < 13)
        return -1;
    return double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// The companion and the compositor go before the watcher and the desktop they are connected to.
// Members are still null when launch gives up early, and resetting those does nothing.
CompanionUnderLoad::~CompanionUnderLoad() {
    companion.reset();
    if (compositor) {
        compositor->terminate();
        compositor->waitForFinished(3000);
    }
    watcher.reset();
    stack.reset();
}

// A variable that is set but empty counts as unset and is replaced.
void useBuiltCompanion() {
    if (qEnvironmentVariableIsEmpty("BURROWLY_COMPANION"))
        qputenv("BURROWLY_COMPANION", BURROWLY_COMPANION_BUILT);
}

// Returning nullptr destroys `run`, which shuts down whatever had already started. A missing tray
// item or pet is only reported and the run goes on, so a caller that needs `item` must check it.
std::unique_ptr<CompanionUnderLoad> launch(const Scenario &scenario, const QStringList &arguments) {
    useBuiltCompanion();
    auto run = std::make_unique<CompanionUnderLoad>();
    run->stack = std::make_unique<DesktopStack>(DesktopStack::Options{true, true, false, true});
    if (!run->stack->start()) {
        std::fprintf(stderr, "desktop did not start: %s\n", qPrintable(run->stack->errorString()));
        return nullptr;
    }
    // The watcher has to be up before the companion, which registers its tray item with it.
    run->watcher = std::make_unique<StatusNotifierWatcher>(run->stack->bus());
    run->watcher->start();
    if (scenario.compositor) {
        run->compositor = std::make_unique<QProcess>();
        run->compositor->setProcessEnvironment(run->stack->environment());
        run->compositor->start(u"xcompmgr"_s, {});
        run->compositor->waitForStarted(5000);
        // waitForStarted only covers the launch of the process; the pause gives the compositor
        // time to take over the screen.
        QTest::qWait(300);
    }
    prepareHome(run->stack->homeDir(), run->stack->homeDir() + u"/.config"_s, scenario);
    run->companion = std::make_unique<CompanionProcess>(run->stack->environment());
    if (!run->companion->start(arguments)) {
        std::fprintf(stderr, "%s: the companion (%s) did not start\n", scenario.name,
                     qPrintable(companionPath()));
        return nullptr;
    }
    if (const std::optional<QString> registered = run->watcher->waitForFirstItem(15000))
        run->item = TrayItem::fromRegistration(run->stack->bus(), *registered);
    else
        std::fprintf(stderr, "%s: no tray item registered\n", scenario.name);
    if (scenario.petShown && !desktop::waitForWindow(*run->stack, u"Burrowly Pet"_s))
        std::fprintf(stderr, "%s: the pet did not show\n", scenario.name);
    // Let start-up work (first refresh, first paints, the first polls that read files
    // written just before the start) settle before measuring.
    QTest::qWait(6000);
    return run;
}

void measureSteady(const Scenario &scenario, int seconds) {
    const std::unique_ptr<CompanionUnderLoad> run = launch(scenario, {u"--ui"_s});
    if (!run)
        return;
    const qint64 pid = run->companion->pid();
    const double before = cpuSeconds(pid);
    QElapsedTimer wall;
    wall.start();
    // qWait keeps the event loop turning, so the watcher hosted in this process can still answer
    // during the measurement.
    QTest::qWait(seconds * 1000);
    const double cpu = cpuSeconds(pid) - before;
    // The share uses the measured time, since the wait may overrun: 0.30 s of CPU in 60 s prints
    // as 0.50 %.
    const double elapsed = wall.nsecsElapsed() / 1e9;
    std::printf("%-52s %6.2f %% of one core (%.2f s CPU in %.1f s)\n", scenario.name, 100 * cpu / elapsed,
                cpu, elapsed);
    std::fflush(stdout);
}

} // namespace bench
