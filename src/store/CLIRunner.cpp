/*
 * Runs a Node script as a child process and hands its outcome to a completion callback. run()
 * finds the script, picks a Node binary, composes the command and starts a QProcess that outlives
 * the call. Output gathers in a shared buffer as it arrives, is decoded on a pool thread, returns
 * to the process object's thread and reaches the completion through deliverLater(). A missing
 * script or a failed launch takes the same last step with a made-up result, so callers handle one
 * kind of answer.
 */
#include "store/CLIRunner.h"

#include "store/StorePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>
#include <QThreadPool>
#include <QTimer>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// The file test matters because directories usually carry the execute permission too.
bool isExecutableFile(const QString &path) {
    if (path.isEmpty())
        return false;
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

bool isExistingFile(const QString &path) {
    return !path.isEmpty() && QFileInfo(path).isFile();
}

// The text goes into stderr because message() looks there first on failure. Exit code 1 is neither
// of the two codes that agentSetup() treats specially.
CLICommandResult failure(const QString &text) {
    CLICommandResult result;
    result.ok = false;
    result.stderr = text;
    result.exitCode = 1;
    return result;
}

// Delivers on a later turn of the main thread's event loop, whatever the caller's turn is.
void deliverLater(CLIRunner::Completion completion, CLICommandResult result) {
    // Without an application there is no event loop to deliver on, and the completion is dropped.
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app, [completion = std::move(completion), result = std::move(result)] { completion(result); },
        Qt::QueuedConnection);
}

} // namespace

CLIRunner::CLIRunner(QString homeDir)
    : m_homeDir(std::move(homeDir))
    , m_applicationFilePath(QCoreApplication::applicationFilePath())
    , m_nodeLocations(defaultNodeLocations()) {}

QStringList CLIRunner::defaultNodeLocations() {
    return {u"/opt/homebrew/bin/node"_s, u"/usr/local/bin/node"_s, u"/usr/bin/node"_s};
}

std::optional<QString> CLIRunner::resolveScriptPath(const QProcessEnvironment &environment,
                                                    const QString &applicationFilePath) {
    // A variable naming no existing file is not an error; the search goes on with the bundled
    // script.
    const QString fromEnvironment = environment.value(u"BURROWLY_CLI_PATH"_s);
    if (isExistingFile(fromEnvironment))
        return fromEnvironment;
    if (!applicationFilePath.isEmpty()) {
        // For /opt/app/bin/tool the root is /opt/app and the script /opt/app/dist/src/cli.js.
        const QString root =
            StorePaths::removingLastComponent(StorePaths::removingLastComponent(applicationFilePath));
        const QString bundled = StorePaths::join(root, u"dist/src/cli.js"_s);
        if (isExistingFile(bundled))
            return bundled;
    }
    return std::nullopt;
}

QString CLIRunner::resolveNodeBinary(const QProcessEnvironment &environment, const QString &homeDir,
                                     const QStringList &fixedLocations) {
    const QString fromEnvironment = environment.value(u"BURROWLY_NODE_BIN"_s);
    if (isExecutableFile(fromEnvironment))
        return fromEnvironment;
    for (const QString &candidate : fixedLocations) {
        if (isExecutableFile(candidate))
            return candidate;
    }
    const QString nvmRoot = StorePaths::join(homeDir, u".nvm/versions/node"_s);
    QStringList versions =
        QDir(nvmRoot.isEmpty() ? u"."_s : nvmRoot)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    // Plain code-point order, as the installations are named; not by version number.
    std::sort(versions.begin(), versions.end());
    // Walking back from the end tries v9.1.0 before v20.0.0, since "9" sorts after "2". An
    // installation without an executable node is passed over, and a missing nvm directory simply
    // gives no names.
    for (auto it = versions.crbegin(); it != versions.crend(); ++it) {
        const QString candidate = StorePaths::join(StorePaths::join(nvmRoot, *it), u"bin/node"_s);
        if (isExecutableFile(candidate))
            return candidate;
    }
    return envFallback;
}

QString CLIRunner::composeSearchPath(const QString &homeDir, const QString &nodePath,
                                     const QProcessEnvironment &environment) {
    // Earlier directories win. The chosen Node's own directory comes near the front, so tools the
    // script starts by name tend to find the same installation; the inherited PATH comes last.
    const QStringList entries = {
        StorePaths::join(homeDir, u".local/bin"_s),
        StorePaths::removingLastComponent(nodePath),
        StorePaths::join(homeDir, u".npm-global/bin"_s),
        u"/opt/homebrew/bin"_s,
        u"/usr/local/bin"_s,
        u"/usr/bin"_s,
        u"/bin"_s,
        environment.value(u"PATH"_s),
    };
    QStringList kept;
    for (const QString &entry : entries) {
        // An empty element in PATH would mean the current directory, so blanks are left out.
        if (!entry.isEmpty())
            kept.append(entry);
    }
    return kept.join(u':');
}

CLIInvocation CLIRunner::composeInvocation(const QString &nodePath, const QString &scriptPath,
                                           const QStringList &args, const QString &homeDir,
                                           const QProcessEnvironment &environment) {
    CLIInvocation invocation;
    // With the fallback, env receives "node", the script and the arguments, and looks node up in
    // the PATH set below. Otherwise the binary is started directly and the script is its first
    // argument.
    if (nodePath == envFallback) {
        invocation.program = envFallback;
        invocation.arguments = QStringList{u"node"_s, scriptPath} + args;
    } else {
        invocation.program = nodePath;
        invocation.arguments = QStringList{scriptPath} + args;
    }
    invocation.environment = environment;
    // insert() replaces the inherited values in the copy; the search path is built from the
    // untouched environment.
    invocation.environment.insert(u"PATH"_s, composeSearchPath(homeDir, nodePath, environment));
    invocation.environment.insert(u"HOME"_s, homeDir);
    return invocation;
}

QString CLIRunner::decodeUtf8Strict(const QByteArray &bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being held for a
    // next call. So this needs the complete output, not single chunks.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoding happens in this conversion to QString, so hasError() means something only after
    // it.
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

void CLIRunner::run(const QStringList &args, const std::optional<QByteArray> &input,
                    Completion completion) const {
    // Environment, script and Node are looked up anew for each run, so a later build or
    // installation is picked up without a restart.
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const std::optional<QString> script = resolveScriptPath(environment, m_applicationFilePath);
    if (!script) {
        deliverLater(std::move(completion), failure(scriptNotFoundText));
        return;
    }
    const QString node = resolveNodeBinary(environment, m_homeDir, m_nodeLocations);
    const CLIInvocation invocation = composeInvocation(node, *script, args, m_homeDir, environment);

    // Parentless on purpose: the run lives until its child exits, then deletes itself.
    auto *process = new QProcess;
    process->setProgram(invocation.program);
    process->setArguments(invocation.arguments);
    process->setProcessEnvironment(invocation.environment);
    if (!input)
        process->setStandardInputFile(QProcess::nullDevice());

    // finish is copied into several handlers; the flag and the completion are shared so that all
    // copies agree on whether the result has gone out.
    auto delivered = std::make_shared<bool>(false);
    auto shared = std::make_shared<Completion>(std::move(completion));
    auto finish = [process, delivered, shared](CLICommandResult result) {
        if (*delivered)
            return;
        *delivered = true;
        // finish may be running inside one of the process's own signals, so the object is
        // disconnected now but deleted only from the event loop.
        process->disconnect();
        process->deleteLater();
        deliverLater(std::move(*shared), std::move(result));
    };

    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process, finish](QProcess::ProcessError error) {
                         // Only a failed start ends the run here, because finished() never follows
                         // it. After a crash finished() still comes, and it reports the result
                         // with the output.
                         if (error == QProcess::FailedToStart)
                             finish(failure(launchFailedPrefix + process->errorString()));
                     });
    // Output is taken as it arrives, so a flood never waits in the process's buffers to be
    // copied out in one piece, and decoded on a pool thread, so tens of megabytes never hold
    // up the interface. The process object stays alive until the result comes back to it.
    auto output = std::make_shared<std::pair<QByteArray, QByteArray>>();
    QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                     [process, output] { output->first.append(process->readAllStandardOutput()); });
    QObject::connect(process, &QProcess::readyReadStandardError, process,
                     [process, output] { output->second.append(process->readAllStandardError()); });
    QObject::connect(process, &QProcess::finished, process,
                     [process, output, finish](int exitCode, QProcess::ExitStatus status) {
                         // Takes what has arrived since the last read signal, before the buffers
                         // move on to the pool thread.
                         output->first.append(process->readAllStandardOutput());
                         output->second.append(process->readAllStandardError());
                         CLICommandResult result;
                         // A child killed by a signal reports the signal number, never 0.
                         result.exitCode = exitCode;
                         // A normal exit with 3 gives ok false and code 3; a child killed by
                         // signal 9 gives ok false and code 9.
                         result.ok = status == QProcess::NormalExit && exitCode == 0;
                         if (status == QProcess::CrashExit && result.exitCode == 0)
                             result.exitCode = 1;
                         QThreadPool::globalInstance()->start(
                             [process, finish, result, bytes = std::move(*output)]() mutable {
                                 result.stdout = decodeUtf8Strict(bytes.first);
                                 result.stderr = decodeUtf8Strict(bytes.second);
                                 // Frees the raw bytes before the result travels on, so they are
                                 // not kept beside the decoded text.
                                 bytes = {};
                                 // The process object is the context, so finish runs on that
                                 // object's thread; it must not disconnect or delete it from the
                                 // pool.
                                 QMetaObject::invokeMethod(
                                     process, [finish, result = std::move(result)] { finish(result); },
                                     Qt::QueuedConnection);
                             });
                     });

    // Started only after all handlers are connected, since a failed start may be reported during
    // this very call.
    process->start(QIODevice::ReadWrite);
    // After such a failure the state is NotRunning and there is nothing to write to. The pointer
    // is still valid, because finish only schedules the deletion.
    if (input && process->state() != QProcess::NotRunning) {
        // A child that closes its stdin early makes these fail; its exit status tells the rest.
        process->write(*input);
        // Gives the child end of file once the pending input is written; one that reads stdin to
        // its end would otherwise wait forever.
        process->closeWriteChannel();
    }
}
