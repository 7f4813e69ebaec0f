#pragma once

#include <QProcess>
#include <QStringList>

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

// Real processes for the liveness probes: one that runs for the whole test, and the pid
// of one that has exited and been reaped (no process has it until the kernel wraps
// around its pid range, far beyond a test's lifetime).
namespace childprocesses {

class LiveChild {
public:
    LiveChild() {
        m_process.start(QStringLiteral("sleep"), {QStringLiteral("300")});
        m_process.waitForStarted();
    }
    ~LiveChild() {
        m_process.kill();
        m_process.waitForFinished();
    }
    LiveChild(const LiveChild &) = delete;
    LiveChild &operator=(const LiveChild &) = delete;

    qint64 pid() const { return m_process.processId(); }

private:
    QProcess m_process;
};

inline qint64 reapedChildPid() {
    QProcess process;
    process.start(QStringLiteral("true"), {});
    if (!process.waitForStarted())
        return -1;
    const qint64 pid = process.processId();
    process.waitForFinished();
    return pid;
}

// Runs probe in a forked child that has given up root (uid/gid 65534), so that probing a
// root-owned process fails with EPERM. Returns the child's exit code (0..255), or absent
// when privileges cannot be dropped here. probe must only call async-signal-safe code.
inline std::optional<int> exitCodeAsUnprivileged(const std::function<int()> &probe) {
    const pid_t child = ::fork();
    if (child < 0)
        return std::nullopt;
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(255);
        ::_exit(probe());
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) == 255)
        return std::nullopt;
    return WEXITSTATUS(status);
}

} // namespace childprocesses
