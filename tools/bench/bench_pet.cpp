// What the desktop pet and the tray cost the processor. The real companion runs on a
// private desktop (session bus, Xvfb, openbox, a tray watcher hosted here) and its CPU
// time is read from /proc/PID/stat; the ring's icon regenerations and the pet's frames
// are also timed in this process. The whole desktop's cost of the pet (companion,
// compositor and XWayland together) is measured in a real GNOME Shell and a real KDE
// Plasma session, with software rendering, where they are installed. Prints figures;
// asserts nothing.
//
//   bench_pet [seconds per scenario, default 60] [--desktops-only]
#include "CompanionUnderLoad.h"
#include "GnomeSession.h"
#include "PlasmaSession.h"
#include "StoreFixtures.h"

#include "store/InboxStoreBridge.h"
#include "ui/pet/DesktopPetCanvasView.h"
#include "ui/pet/PetAnimationClock.h"
#include "ui/pet/PetPose.h"
#include "ui/tray/BellRing.h"
#include "ui/tray/MenuBarController.h"
#include "ui/tray/TrayIconEngine.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

QString minutesAgo(int minutes) {
    return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
}

using bench::cpuSeconds;
using bench::launch;
using bench::measureSteady;
using bench::prepareHome;
using bench::Scenario;

// Counts the item's NewIcon signals, as a tray host hears them.
class NewIconListener : public QObject {
    Q_OBJECT
public:
    int pending = 0;
public Q_SLOTS:
    void newIcon() { ++pending; }
};

// The companion's CPU during one ring, with this process acting as the tray host: it
// fetches the icon (every size the item offers) each time the item says it changed. The
// idle cost of an equal span, measured just before, is taken off.
void measureRingWholeProcess() {
    const Scenario scenario{"ring", false, 3, false};
    const std::unique_ptr<bench::CompanionUnderLoad> run = launch(scenario, {u"--daemon"_s});
    if (!run || !run->item)
        return;
    const qint64 pid = run->companion->pid();
    const QString service = run->watcher->registeredItems().first().section(u'/', 0, 0);
    NewIconListener listener;
    run->stack->bus().connect(service, u"/StatusNotifierItem"_s, u"org.kde.StatusNotifierItem"_s,
                              u"NewIcon"_s, &listener, SLOT(newIcon()));
    constexpr int spanMs = 3000;
    int fetches = 0;
    const auto hostFor = [&](int ms) {
        QElapsedTimer wall;
        wall.start();
        while (wall.elapsed() < ms) {
            if (listener.pending) {
                listener.pending = 0;
                run->item->iconPixmaps();
                ++fetches;
            }
            QTest::qWait(5);
        }
    };
    const double idleBefore = cpuSeconds(pid);
    hostFor(spanMs);
    const double idle = cpuSeconds(pid) - idleBefore;

    fetches = 0;
    const double ringBefore = cpuSeconds(pid);
    run->companion->writeLine(
        R"({"cmd":"notify","id":"b1","title":"bench","body":"ring","inboxItemId":"item-0000"})");
    hostFor(spanMs);
    const double ring = cpuSeconds(pid) - ringBefore;
    std::printf("%-52s %6.2f ms CPU per tick (%.0f ms over the ring's 3 s, %.0f ms idle; %d fetches)\n",
                "ring, whole process, host fetching every change", 1000 * (ring - idle) / BellRing::tickCount,
                1000 * ring, 1000 * idle, fetches);
    std::fflush(stdout);
}

// One regeneration: what a tick costs the tray controller, plus drawing every size a
// StatusNotifierItem host asks for.
void measureRingRegeneration() {
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", home.filePath(u"xdg"_s).toUtf8());
    storefixtures::StateTree tree{home.path()};
    tree.makeItemsDir();
    for (int i = 0; i < 3; ++i)
        tree.writeItem(storefixtures::item(u"item-%1"_s.arg(i), minutesAgo(i + 1)));
    InboxStoreBridge store;
    store.refresh();
    MenuBarController tray(&store);
    QList<double> times;
    for (int round = 0; round < 20; ++round) {
        for (int step = 1; step <= BellRing::tickCount; ++step) {
            QElapsedTimer timer;
            timer.start();
            tray.updateStatusItemAppearance(BellRing::swingAt(step));
            const QIcon icon = tray.statusItem()->icon();
            for (const QSize &size : TrayIconEngine::offeredSizes())
                icon.pixmap(size);
            times << timer.nsecsElapsed() / 1e6;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s %6.3f ms median, %.3f ms worst of %lld\n", "ring regeneration in process (6 sizes)",
                times.at(times.size() / 2), times.last(), qlonglong(times.size()));
}

// One animation frame of the pet drawn offscreen at its window size.
void measurePetFrame() {
    DesktopPetCanvasView canvas;
    canvas.resize(94, 94);
    PetAnimationClock clock;
    QImage target(94, 94, QImage::Format_ARGB32_Premultiplied);
    QList<double> times;
    for (int frame = 0; frame < 900; ++frame) {
        clock.advance();
        QElapsedTimer timer;
        timer.start();
        canvas.setDrawState(
            petPose(clock.time(), PetMood::alert(3), false, clock.ringBurstRemaining(), clock.blinkAmount()));
        target.fill(Qt::transparent);
        QPainter painter(&target);
        canvas.render(&painter, QPoint(), QRegion(), QWidget::RenderFlags());
        painter.end();
        times << timer.nsecsElapsed() / 1e6;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-52s %6.3f ms median, %.3f ms worst (x 30 = %.1f ms per second)\n",
                "pet frame offscreen (pose + draw, alert)", times.at(times.size() / 2), times.last(),
                30 * times.at(times.size() / 2));
}

// The processes of a desktop session named `command` (as /proc/PID/comm has it) whose
// environment holds the session's private runtime directory.
QList<qint64> sessionProcesses(const QString &runtimeDir, const QByteArray &command) {
    const QByteArray marker = "XDG_RUNTIME_DIR=" + runtimeDir.toUtf8();
    QList<qint64> found;
    for (const QString &pid : QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs)) {
        QFile comm(u"/proc/%1/comm"_s.arg(pid));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != command)
            continue;
        QFile environ(u"/proc/%1/environ"_s.arg(pid));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(marker))
            found << pid.toLongLong();
    }
    return found;
}

// The pet shown (idle, or alert with three new items) in a real desktop session: the
// companion's, the compositor's and XWayland's processor time over `seconds`, as shares
// of one core.
template <typename Session>
void measureWholeDesktop(const char *desktop, const QByteArray &compositorCommand, int items, int seconds) {
    const char *mood = items ? "alert" : "idle";
    if (!Session::available()) {
        std::printf("%s: not installed, pet %s not measured\n", desktop, mood);
        return;
    }
    bench::useBuiltCompanion();
    Session session;
    if (!session.start()) {
        std::printf("%s: the session did not start: %s\n", desktop, qPrintable(session.errorString()));
        return;
    }
    const QProcessEnvironment environment = session.environment();
    prepareHome(environment.value(u"HOME"_s), environment.value(u"XDG_CONFIG_HOME"_s),
                {"", true, items, false});
    CompanionProcess companion(environment);
    if (!companion.start({u"--ui"_s})) {
        std::printf("%s: the companion did not start\n", desktop);
        return;
    }
    QElapsedTimer waited;
    waited.start();
    while (session.run(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Burrowly Pet$"_s})
               .trimmed()
               .isEmpty() &&
           waited.elapsed() < 30000)
        QTest::qWait(500);
    // Start-up (first refresh, first paints, the shell's own start animations) settles.
    QTest::qWait(8000);
    const QString runtime = environment.value(u"XDG_RUNTIME_DIR"_s);
    const QList<qint64> compositor = sessionProcesses(runtime, compositorCommand);
    const QList<qint64> xwayland = sessionProcesses(runtime, "Xwayland");
    const auto total = [](const QList<qint64> &pids) {
        double sum = 0;
        for (qint64 pid : pids)
            sum += std::max(cpuSeconds(pid), 0.0);
        return sum;
    };
    const double companionBefore = cpuSeconds(companion.pid());
    const double compositorBefore = total(compositor);
    const double xwaylandBefore = total(xwayland);
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(seconds * 1000);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double companionShare = 100 * (cpuSeconds(companion.pid()) - companionBefore) / elapsed;
    const double compositorShare = 100 * (total(compositor) - compositorBefore) / elapsed;
    const double xwaylandShare = 100 * (total(xwayland) - xwaylandBefore) / elapsed;
    std::printf(
        "%-52s %6.2f %% of one core (companion %.2f, %s %.2f, Xwayland %.2f; %.0f s)\n",
        qPrintable(u"%1, pet shown, %2, whole desktop"_s.arg(QLatin1String(desktop), QLatin1String(mood))),
        companionShare + compositorShare + xwaylandShare, companionShare, compositorCommand.constData(),
        compositorShare, xwaylandShare, elapsed);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;
    const bool desktopsOnly = app.arguments().contains(u"--desktops-only"_s);

    // The desktops' figures are taken over 30 s at most: each one is a whole session.
    const int desktopSeconds = std::min(seconds, 30);
    for (int items : {0, 3}) {
        measureWholeDesktop<GnomeSession>("GNOME Shell", "gnome-shell", items, desktopSeconds);
        measureWholeDesktop<PlasmaSession>("KDE Plasma", "kwin_wayland", items, desktopSeconds);
    }
    if (desktopsOnly)
        return 0;

    measurePetFrame();
    measureRingRegeneration();
    measureRingWholeProcess();
    measureSteady({"pet shown, idle, no compositor (shape mask)", true, 0, false}, seconds);
    measureSteady({"pet shown, idle, xcompmgr", true, 0, true}, seconds);
    measureSteady({"pet hidden, tray shown, 500 items, nothing changing", false, 500, false}, seconds);
    // The same without items: what is left when the store's poll has nothing to read.
    measureSteady({"pet hidden, tray shown, no items", false, 0, false}, seconds);
    return 0;
}

#include "bench_pet.moc"
