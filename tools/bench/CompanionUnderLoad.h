#pragma once

// The real companion on a private desktop (session bus, Xvfb, openbox, a tray watcher
// hosted by the benchmark), with a state tree of open items, and its processor time as
// the kernel counts it. Shared by the whole-process benchmarks.
#include "DesktopSession.h"
#include "StatusNotifierWatcher.h"

#include <QProcess>
#include <QStringList>

#include <memory>
#include <optional>

namespace bench {

// User plus system time of a process, in seconds; negative when it cannot be read.
double cpuSeconds(qint64 pid);

struct Scenario {
    const char *name;
    bool petShown = false;
    int items = 0;
    bool compositor = false;
};

struct CompanionUnderLoad {
    std::unique_ptr<DesktopStack> stack;
    std::unique_ptr<StatusNotifierWatcher> watcher;
    std::unique_ptr<QProcess> compositor;
    std::unique_ptr<CompanionProcess> companion;
    std::optional<TrayItem> item;

    ~CompanionUnderLoad();
};

// The companion built beside the benchmark, unless BURROWLY_COMPANION names another.
void useBuiltCompanion();

// The companion's state under `homeDir` and its preferences under `configDir`: a
// connected daemon (this process), `items` new items and the pet shown or not.
void prepareHome(const QString &homeDir, const QString &configDir, const Scenario &scenario);

// Starts the desktop and the companion with the given arguments, waits for its tray item
// (and pet, when shown) and lets start-up settle; nullptr when something did not start.
std::unique_ptr<CompanionUnderLoad> launch(const Scenario &scenario, const QStringList &arguments);

// The companion's share of one core while nothing happens, over the given time; printed
// under the scenario's name.
void measureSteady(const Scenario &scenario, int seconds);

} // namespace bench
