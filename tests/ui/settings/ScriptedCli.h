#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <memory>

// A daemon program the test answers by hand, for what the stand-in daemon cannot be made
// to do: answer late, answer out of order, fail in a chosen way, or show the exact bytes
// it was sent. Every run of "agent-settings show|save" records itself as <command>-<n>
// (n counting from 1 per command) with its arguments, pid and standard input, then waits
// until the test writes that run's answer: what to print and the exit status. An answer
// written before the run starts is taken at once.
class ScriptedCli {
public:
    explicit ScriptedCli(const QString &directory)
        : m_dir(directory) {
        const QByteArray script = R"JS(
const fs = require('fs');
const path = require('path');
const dir = __dirname;
const command = process.argv[3];
let n = 1;
for (;; n++) {
  try { fs.closeSync(fs.openSync(path.join(dir, `${command}-${n}.claim`), 'wx')); break; }
  catch (e) { if (e.code !== 'EEXIST') throw e; }
}
const base = path.join(dir, `${command}-${n}`);
const input = command === 'save' ? fs.readFileSync(0, 'utf8') : null;
fs.writeFileSync(base + '.tmp', JSON.stringify({ argv: process.argv.slice(2), pid: process.pid, input }));
fs.renameSync(base + '.tmp', base + '.record');
const started = Date.now();
const poll = setInterval(() => {
  if (fs.existsSync(base + '.answer')) {
    clearInterval(poll);
    const answer = JSON.parse(fs.readFileSync(base + '.answer', 'utf8'));
    process.stdout.write(answer.stdout);
    process.stderr.write(answer.stderr);
    process.exitCode = answer.exit;
  } else if (Date.now() - started > 60000) {
    clearInterval(poll);
    process.exitCode = 99;
  }
}, 10);
)JS";
        m_scriptPath = directory + QStringLiteral("/cli.js");
        testsupport::writeFile(m_scriptPath, script);
        m_env = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", m_scriptPath.toUtf8());
    }

    ~ScriptedCli() {
        // No run may outlive the test that started it.
        for (const QString &command : {QStringLiteral("show"), QStringLiteral("save")}) {
            for (int n = 1; n <= callCount(command); ++n) {
                if (!QFileInfo::exists(path(command, n, QStringLiteral(".answer"))))
                    answer(command, n, QString(), 1);
                waitForExit(command, n);
            }
        }
    }

    QString scriptPath() const { return m_scriptPath; }

    int callCount(const QString &command) const {
        return int(QDir(m_dir).entryList({command + QStringLiteral("-*.claim")}, QDir::Files).size());
    }

    bool waitForCall(const QString &command, int n, int timeout = 30000) const {
        return QTest::qWaitFor([&] { return QFileInfo::exists(path(command, n, QStringLiteral(".record"))); },
                               timeout);
    }

    // argv (after the script path), pid and input of one run.
    QJsonObject call(const QString &command, int n) const {
        return QJsonDocument::fromJson(testsupport::readFile(path(command, n, QStringLiteral(".record"))))
            .object();
    }

    void answer(const QString &command, int n, const QString &stdoutText, int exitCode = 0,
                const QString &stderrText = QString()) const {
        const QJsonObject answer{{QStringLiteral("stdout"), stdoutText},
                                 {QStringLiteral("stderr"), stderrText},
                                 {QStringLiteral("exit"), exitCode}};
        testsupport::writeFileAtomically(path(command, n, QStringLiteral(".answer")),
                                         QJsonDocument(answer).toJson(QJsonDocument::Compact));
    }

    // Until the run's process has exited and been reaped, which puts its completion in
    // the event loop's queue.
    bool waitForExit(const QString &command, int n, int timeout = 30000) const {
        if (!waitForCall(command, n, timeout))
            return false;
        const qint64 pid = call(command, n).value(QStringLiteral("pid")).toInteger();
        return QTest::qWaitFor([&] { return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid)); },
                               timeout);
    }

private:
    QString path(const QString &command, int n, const QString &suffix) const {
        return m_dir + u'/' + command + u'-' + QString::number(n) + suffix;
    }

    QString m_dir;
    QString m_scriptPath;
    std::unique_ptr<ScopedEnv> m_env;
};
