// What the desktop pet and the tray cost the processor. The real companion runs on a
// private desktop (session bus, Xvfb, openbox, a tray watcher hosted here) and its CPU
// time is read from /proc/PID/stat; the ring's icon regenerations and the pet's frames
// are also timed in this process. Prints figures; asserts nothing.
//
//   bench_pet [seconds per scenario, default 60]
#include "CompanionUnderLoad.h"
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

} // namespace

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, atoi(argv[1])) : 60;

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
