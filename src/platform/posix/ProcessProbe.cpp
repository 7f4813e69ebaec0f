/*
 * Tests whether a process exists by sending signal 0, which checks the target but delivers
 * nothing.
 */
#include "platform/ProcessProbe.h"

#include <cerrno>
#include <csignal>
#include <limits>

bool isProcessRunning(qint64 pid) {
    // Zero and negative values would address process groups.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max())
        return false;
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}
