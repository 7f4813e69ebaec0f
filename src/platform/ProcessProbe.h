#pragma once

#include <QtGlobal>

// Liveness test shared by the agent run and the daemon status: kill(pid, 0) succeeds,
// or fails with EPERM (the process exists under another user). Zero and negative pids
// are never alive — they would address process groups, not one process.
bool isProcessRunning(qint64 pid);
