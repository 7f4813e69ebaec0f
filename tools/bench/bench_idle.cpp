// What a companion left running all day costs while nothing happens: the real
// `burrowly-companion --ui` on a private desktop, pet hidden, tray shown, with an inbox of
// 0, 1 000 and 10 000 items that nobody touches. CPU time from /proc/PID/stat. Prints
// figures; asserts nothing.
//
//   bench_idle [seconds per scenario, default 60]
#include "CompanionUnderLoad.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    bench::measureSteady({"idle, pet hidden, no items", false, 0, false}, seconds);
    bench::measureSteady({"idle, pet hidden, 1 000 items", false, 1000, false}, seconds);
    bench::measureSteady({"idle, pet hidden, 10 000 items", false, 10000, false}, seconds);
    return 0;
}
