#pragma once

#include "store/CLICommandResult.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// What one run starts: the program, its argument vector (handed to it directly, never to
// a shell) and its environment.
struct CLIInvocation {
    QString program;
    QStringList arguments;
    QProcessEnvironment environment;

    bool operator==(const CLIInvocation &) const = default;
};

// Runs the daemon's command-line script with Node. Runs are asynchronous and independent:
// several may go on at once and finish in any order. A run is not owned by whoever
// started it, so dropping the caller never kills a half-done daemon command; the
// completion is still delivered and the caller guards its own state.
class CLIRunner {
public:
    using Completion = std::function<void(const CLICommandResult &)>;

    static inline const QString scriptNotFoundText = QStringLiteral("找不到 dist/src/cli.js，请先构建项目。");
    static inline const QString launchFailedPrefix = QStringLiteral("无法启动 CLI：");
    static inline const QString envFallback = QStringLiteral("/usr/bin/env");

    // homeDir is the store's home: it decides the nvm look-up, PATH and the child's HOME.
    explicit CLIRunner(QString homeDir);

    // Replaces the executable path from which the bundled script is found (the running
    // executable by default).
    void setApplicationFilePath(const QString &path) { m_applicationFilePath = path; }
    // Replaces the fixed Node locations (tests point them into temporary directories).
    void setNodeLocations(const QStringList &locations) { m_nodeLocations = locations; }

    // Calls completion exactly once, on the main thread and never before run() returns.
    // Without input the child's stdin is /dev/null rather than ours: in the notifier
    // process our stdin is the daemon's command stream, which a child must not consume.
    void run(const QStringList &args, const std::optional<QByteArray> &input, Completion completion) const;

    // BURROWLY_CLI_PATH when a file exists there, else the executable's path with two
    // components removed plus "dist/src/cli.js" when that exists.
    static std::optional<QString> resolveScriptPath(const QProcessEnvironment &environment,
                                                    const QString &applicationFilePath);
    // BURROWLY_NODE_BIN, the fixed locations, nvm installations (names tried from the
    // textually greatest down), else "/usr/bin/env".
    static QString resolveNodeBinary(const QProcessEnvironment &environment, const QString &homeDir,
                                     const QStringList &fixedLocations = defaultNodeLocations());
    static QStringList defaultNodeLocations();

    static QString composeSearchPath(const QString &homeDir, const QString &nodePath,
                                     const QProcessEnvironment &environment);
    static CLIInvocation composeInvocation(const QString &nodePath, const QString &scriptPath,
                                           const QStringList &args, const QString &homeDir,
                                           const QProcessEnvironment &environment);

    // UTF-8 text, or the empty string when the bytes are not valid UTF-8.
    static QString decodeUtf8Strict(const QByteArray &bytes);

private:
    QString m_homeDir;
    QString m_applicationFilePath;
    QStringList m_nodeLocations;
};
