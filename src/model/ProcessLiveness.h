#pragma once

#include <QtGlobal>

#include <functional>

// Answers whether a process with this pid exists. The records never probe the system
// themselves; the store hands in its probe (or its cache of one refresh's answers).
using IsProcessRunning = std::function<bool(qint64 pid)>;
