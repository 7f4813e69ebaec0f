#pragma once

#include <QString>

// Outcome of one run of the daemon's command-line program. A failure is a value: the
// caller shows message() and carries on.
struct CLICommandResult {
    bool ok = false;
    QString stdout;
    QString stderr;
    qint32 exitCode = 0;

    bool operator==(const CLICommandResult &) const = default;

    // A dispatch that fails because the local agent tool is not ready says so by its exit
    // status; the daemon's program reserves these two values for it.
    static constexpr qint32 agentLoginRequiredExitCode = 78;
    static constexpr qint32 agentNotInstalledExitCode = 127;
    enum class AgentSetup { none, login, install };
    // What the user must do to the agent tool before a dispatch can succeed.
    AgentSetup agentSetup() const;

    // The one line shown to the user: the last non-blank line of the output that explains
    // the outcome, "完成" for a quiet success, or the exit status. A line longer than
    // maxMessageLength characters is cut to that length, ending in "…".
    QString message() const;

    static constexpr qsizetype maxMessageLength = 1000;
};
