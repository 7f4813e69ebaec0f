// What a companion left running all day costs while nothing happens: the real
// `burrowly-companion --ui` on a private desktop, pet hidden, tray shown, with an inbox
// that nobody touches. CPU time from /proc/PID/stat, which counts in 10 ms ticks: give
// long runs for small shares. Prints figures; asserts nothing.
//
//   bench_idle [seconds per scenario, default 60] [item counts, default 0 1000 10000]
#include "CompanionUnderLoad.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char *argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
    std::vector<int> counts;
    for (int i = 2; i < argc; ++i)
        counts.push_back(std::max(0, std::atoi(argv[i])));
    if (counts.empty())
        counts = {0, 1000, 10000};
    for (const int count : counts) {
        const std::string name = "idle, pet hidden, " + std::to_string(count) + " items";
        bench::measureSteady({name.c_str(), false, count, false}, seconds);
    }
    return 0;
}
