/*
 * Tests CLIRunner in two layers: its static helpers are called directly on temporary trees and
 * hand-built environments, and its run() starts real child processes. The run tests choose the
 * script and the node program by setting BURROWLY_CLI_PATH and BURROWLY_NODE_BIN before they build
 * a runner. initTestCase() writes the child scripts into one shared directory, so it has to
 * succeed first. Results come back through runAndWait(), which spins the event loop until the
 * completion has arrived; the concurrency test starts its two runs itself because it needs both in
 * flight.
 */
#include "store/CLIRunner.h"
#include "store/StorePaths.h"

#include "ChildScripts.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace childscripts;

namespace {

// Runs to completion on this thread's event loop, and checks that the completion never
// arrives before run() returns and arrives exactly once.
CLICommandResult runAndWait(const CLIRunner &runner, const QStringList &args,
                            const std::optional<QByteArray> &input = std::nullopt) {
    // The completion captures these two locals by reference, so this function must not return
    // while one may still arrive. The failure branches use qFatal, which ends the process, and so
    // never leave a callback pointing at a dead frame.
    int calls = 0;
    CLICommandResult result;
    runner.run(args, input, [&](const CLICommandResult &r) {
        ++calls;
        result = r;
    });
    // No event has been processed yet, so a nonzero count means run() called back from inside
    // itself. Failures that need no child, such as the missing script in scriptNotFound(), are
    // held to the same rule.
    if (calls != 0)
        qFatal("completion ran before run() returned");
    if (!QTest::qWaitFor([&] { return calls > 0; }, 30000))
        qFatal("no completion within 30 s");
    // Another 20 ms of events gives a second completion time to show up. Without this wait the
    // count would be read right after the first one and a duplicate would pass unnoticed.
    QTest::qWait(20);
    if (calls != 1)
        qFatal("completion called %d times", calls);
    return result;
}

// One script with a behaviour per first argument.
const QByteArray behaviours = R"SH(
case "$1" in
  exit) printf '%s' "$3"; printf '%s' "$4" >&2; exit "$2" ;;
  badutf8) printf 'ok\n\377\376bad'; printf 'fine err' >&2 ;;
  bigerr) head -c 600000 /dev/zero | tr '\0' 'e' >&2; printf 'small' ;;
  selfkill) kill -9 $$ ;;
  closein) exec 0<&-; exit 5 ;;
  waitfor) i=0; while [ ! -e "$2" ]; do i=$((i+1)); [ $i -gt 200 ] && exit 1; sleep 0.05; done; printf 'saw it' ;;
  touch) : > "$2" ;;
  cat) cat ;;
esac
)SH";

} // namespace

class TestCLIRunner : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Real Node, looked up once on the PATH. The tests that run echo.js need it; those that run
    // behaviours.sh use sh-node in its place.
    QString m_node;

    // Only builds a path in the shared directory and creates nothing, which is why tests also use
    // it for files that must be absent, such as no-such-cli.js.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // Runs once, before the first test. sh-node gets the execute bit because it is started as a
    // program; the two scripts are only passed as arguments to an interpreter and do without it.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY(writeScript(path(u"sh-node"_s), shellNode));
        QVERIFY(writeScript(path(u"behaviours.sh"_s), behaviours, false));
        QVERIFY(writeScript(path(u"echo.js"_s), echoJs, false));
        m_node = QStandardPaths::findExecutable(u"node"_s);
        QVERIFY2(!m_node.isEmpty(), "the tests run Node for the daemon's script");
    }

    void nodeDiscovery_data() {
        QTest::addColumn<QString>("envNode");   // "", "exec", "plain" (not executable), "missing"
        QTest::addColumn<QStringList>("fixed"); // per fixed slot: "exec", "plain", "none", "dir"
        QTest::addColumn<QStringList>("nvm");   // "name" (executable bin/node) or "name:plain"/"name:none"
        QTest::addColumn<QString>("expected");  // "env", "fixedN", "nvm/NAME", "/usr/bin/env"

        QTest::newRow("env variable wins") << u"exec"_s << QStringList{u"exec"_s, u"exec"_s, u"exec"_s}
                                           << QStringList{u"v20.3.0"_s} << u"env"_s;
        QTest::newRow("non-executable env file is ignored")
            << u"plain"_s << QStringList{u"none"_s, u"exec"_s, u"exec"_s} << QStringList{} << u"fixed1"_s;
        QTest::newRow("missing env file is ignored")
            << u"missing"_s << QStringList{u"none"_s, u"none"_s, u"exec"_s} << QStringList{} << u"fixed2"_s;
        QTest::newRow("fixed order") << u""_s << QStringList{u"exec"_s, u"exec"_s, u"exec"_s} << QStringList{}
                                     << u"fixed0"_s;
        // Slot 0 is a file without the execute bit and slot 1 a directory. Directories normally
        // carry execute bits, so a permission check alone would stop at slot 1. The nvm entry is
        // usable too, which shows that the fixed slots are tried before nvm.
        QTest::newRow("fixed skips plain files and directories")
            << u""_s << QStringList{u"plain"_s, u"dir"_s, u"exec"_s} << QStringList{u"v20.3.0"_s}
            << u"fixed2"_s;
        QTest::newRow("nvm greatest name") << u""_s << QStringList{u"none"_s, u"none"_s, u"none"_s}
                                           << QStringList{u"v18.1.0"_s, u"v20.3.0"_s} << u"nvm/v20.3.0"_s;
        // Names compare character by character: after the common "v", '9' is greater than '2', so
        // v9.0.0 beats v20.3.0. A numeric version comparison would give the opposite answer.
        QTest::newRow("nvm order is textual") << u""_s << QStringList{u"none"_s, u"none"_s, u"none"_s}
                                              << QStringList{u"v20.3.0"_s, u"v9.0.0"_s} << u"nvm/v9.0.0"_s;
        // The two greatest names are unusable, v22.0.0 for its missing execute bit and v21.0.0 for
        // having no node at all, so the search has to go on down to v18.1.0.
        QTest::newRow("nvm skips entries without an executable node")
            << u""_s << QStringList{u"none"_s, u"none"_s, u"none"_s}
            << QStringList{u"v18.1.0"_s, u"v22.0.0:plain"_s, u"v21.0.0:none"_s} << u"nvm/v18.1.0"_s;
        QTest::newRow("nothing found") << u""_s << QStringList{u"none"_s, u"plain"_s, u"none"_s}
                                       << QStringList{u"v1:none"_s} << u"/usr/bin/env"_s;
        QTest::newRow("no nvm directory")
            << u""_s << QStringList{u"none"_s, u"none"_s, u"none"_s} << QStringList{} << u"/usr/bin/env"_s;
    }

    void nodeDiscovery() {
        QFETCH(QString, envNode);
        QFETCH(QStringList, fixed);
        QFETCH(QStringList, nvm);
        QFETCH(QString, expected);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString home = root.filePath(u"home"_s);
        QVERIFY(QDir().mkpath(home));

        // Starts empty instead of copying the system environment, so variables set on the machine
        // cannot change which candidate wins.
        QProcessEnvironment env;
        const QString envNodePath = root.filePath(u"custom/node"_s);
        if (envNode == u"exec")
            QVERIFY(writeScript(envNodePath, shellNode));
        else if (envNode == u"plain")
            QVERIFY(writeScript(envNodePath, shellNode, false));
        // "missing" matched neither branch above, so here the variable names a file that was never
        // written. Only the empty string leaves the variable unset.
        if (!envNode.isEmpty())
            env.insert(u"BURROWLY_NODE_BIN"_s, envNodePath);

        // A slot's path is listed even when nothing is created there, which keeps list index and
        // slot number equal: "fixed2" becomes index 2 through mid(5) further down.
        QStringList fixedPaths;
        for (int i = 0; i < fixed.size(); ++i) {
            const QString p = root.filePath(u"fixed%1/bin/node"_s.arg(i));
            fixedPaths << p;
            if (fixed[i] == u"exec")
                QVERIFY(writeScript(p, shellNode));
            else if (fixed[i] == u"plain")
                QVERIFY(writeScript(p, shellNode, false));
            else if (fixed[i] == u"dir")
                QVERIFY(QDir().mkpath(p));
        }
        for (const QString &entry : nvm) {
            // "v22.0.0:plain" splits into the name v22.0.0 and the kind plain. An entry without a
            // colon has an empty kind and gets an executable node.
            const QString name = entry.section(u':', 0, 0);
            const QString kind = entry.section(u':', 1);
            const QString p = home + u"/.nvm/versions/node/"_s + name + u"/bin/node"_s;
            if (kind == u"none")
                QVERIFY(QDir().mkpath(home + u"/.nvm/versions/node/"_s + name));
            else
                QVERIFY(writeScript(p, shellNode, kind != u"plain"));
        }

        QString expectedPath = expected;
        if (expected == u"env")
            expectedPath = envNodePath;
        else if (expected.startsWith(u"fixed"))
            expectedPath = fixedPaths.at(expected.mid(5).toInt());
        else if (expected.startsWith(u"nvm/"))
            expectedPath = home + u"/.nvm/versions/node/"_s + expected.mid(4) + u"/bin/node"_s;
        QCOMPARE(CLIRunner::resolveNodeBinary(env, home, fixedPaths), expectedPath);
    }

    void scriptDiscovery_data() {
        QTest::addColumn<QString>("envScript"); // "exists", "missing", "dir", ""
        QTest::addColumn<bool>("bundled");
        QTest::addColumn<QString>("expected"); // "env", "bundled", "none"

        QTest::newRow("env file") << u"exists"_s << true << u"env"_s;
        QTest::newRow("missing env file falls back") << u"missing"_s << true << u"bundled"_s;
        QTest::newRow("env directory is not a file") << u"dir"_s << true << u"bundled"_s;
        QTest::newRow("unset uses bundled") << u""_s << true << u"bundled"_s;
        QTest::newRow("neither") << u"missing"_s << false << u"none"_s;
    }

    void scriptDiscovery() {
        QFETCH(QString, envScript);
        QFETCH(bool, bundled);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // The executable plays the bundle: <root>/app/bin/companion -> <root>/app/dist/src/cli.js
        const QString executable = root.filePath(u"app/bin/companion"_s);
        const QString bundledScript = root.filePath(u"app/dist/src/cli.js"_s);
        QVERIFY(writeScript(executable, "#!/bin/sh\n"));
        if (bundled)
            QVERIFY(writeScript(bundledScript, "// cli\n", false));
        QProcessEnvironment env;
        const QString envPath = root.filePath(u"elsewhere/cli.js"_s);
        if (envScript == u"exists")
            QVERIFY(writeScript(envPath, "// cli\n", false));
        if (envScript == u"dir")
            QVERIFY(QDir().mkpath(envPath));
        // Set for "missing" as well, so that row tests a variable naming an absent file, while the
        // empty string tests an unset one.
        if (!envScript.isEmpty())
            env.insert(u"BURROWLY_CLI_PATH"_s, envPath);

        const std::optional<QString> found = CLIRunner::resolveScriptPath(env, executable);
        if (expected == u"none")
            QVERIFY(!found);
        else
            QCOMPARE(found.value_or(u"<none>"_s), expected == u"env" ? envPath : bundledScript);
    }

    void invocation_data() {
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("ownPath"); // "<unset>" for none
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("searchPath");

        const QString tail = u"/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin"_s;
        // The expected order is the home's .local/bin, the directory of the chosen program, the
        // home's .npm-global/bin, the fixed tail and last the inherited PATH. Here the program is
        // /usr/bin/env, so /usr/bin comes second and again in the tail: repeats are kept. The
        // extra "node" argument tells env what to look up.
        QTest::newRow("env fallback")
            << u"/usr/bin/env"_s << u"/home/mei"_s << u"/sbin:/x y"_s << u"/usr/bin/env"_s
            << QStringList{u"node"_s, u"/s/cli.js"_s, u"inbox"_s, u"a b"_s}
            << u"/home/mei/.local/bin:/usr/bin:/home/mei/.npm-global/bin:"_s + tail + u":/sbin:/x y"_s;
        // With no inherited PATH the result must end at the tail without a trailing colon, since
        // an empty PATH entry means the current directory.
        QTest::newRow("explicit node") << u"/home/mei/.nvm/versions/node/v20.3.0/bin/node"_s << u"/home/mei"_s
                                       << u"<unset>"_s << u"/home/mei/.nvm/versions/node/v20.3.0/bin/node"_s
                                       << QStringList{u"/s/cli.js"_s, u"inbox"_s, u"a b"_s}
                                       << u"/home/mei/.local/bin:/home/mei/.nvm/versions/node/v20.3.0/bin:"
                                          "/home/mei/.npm-global/bin:"_s +
                                              tail;
        QTest::newRow("empty home and empty PATH are left out")
            << u"/usr/local/bin/node"_s << u""_s << u""_s << u"/usr/local/bin/node"_s
            << QStringList{u"/s/cli.js"_s, u"inbox"_s, u"a b"_s}
            << u".local/bin:/usr/local/bin:.npm-global/bin:"_s + tail;
    }

    void invocation() {
        QFETCH(QString, node);
        QFETCH(QString, home);
        QFETCH(QString, ownPath);
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        QFETCH(QString, searchPath);
        QProcessEnvironment env;
        // Differs from every home in the table, so the HOME check below passes only if the
        // parameter replaced the inherited value. KEEP_ME stands for variables that must pass
        // through untouched.
        env.insert(u"HOME"_s, u"/not/the/store/home"_s);
        env.insert(u"KEEP_ME"_s, u"1"_s);
        if (ownPath != u"<unset>")
            env.insert(u"PATH"_s, ownPath);
        const CLIInvocation inv =
            CLIRunner::composeInvocation(node, u"/s/cli.js"_s, {u"inbox"_s, u"a b"_s}, home, env);
        QCOMPARE(inv.program, program);
        QCOMPARE(inv.arguments, arguments);
        QCOMPARE(inv.environment.value(u"PATH"_s), searchPath);
        QCOMPARE(inv.environment.value(u"HOME"_s), home);
        // value() returns an empty string both for an absent variable and for an empty one. In the
        // row with an empty home only this check shows that HOME is still set.
        QVERIFY(inv.environment.contains(u"HOME"_s));
        QCOMPARE(inv.environment.value(u"KEEP_ME"_s), u"1"_s);
    }

    // The real child sees exactly the vector, PATH and HOME, and without input it gets
    // /dev/null rather than our stdin, which in the notifier carries the daemon's commands.
    void childSeesArgumentsEnvironmentAndNullStdin() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"echo.js"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", m_node.toUtf8());
        const QString home = path(u"home"_s);
        CLIRunner runner(home);

        // The pipe becomes our own stdin for the run. Its write end is closed beforehand, so the
        // read after the run gets the bytes or end of file and cannot block.
        int pipeFds[2];
        QCOMPARE(::pipe(pipeFds), 0);
        const QByteArray protocol = "{\"cmd\":\"ping\",\"id\":\"1\"}\n";
        QCOMPARE(::write(pipeFds[1], protocol.constData(), protocol.size()), ssize_t(protocol.size()));
        ::close(pipeFds[1]);
        const int savedStdin = ::dup(0);
        QVERIFY(::dup2(pipeFds[0], 0) == 0);
        ::close(pipeFds[0]);

        // Each entry has to arrive as one argument. A shell in between would expand the star,
        // could lose the empty string, and would run the touch command, whose file the last check
        // of this test looks for.
        const QStringList args = {u"inbox"_s,
                                  u"reply"_s,
                                  u"id-1"_s,
                                  u"--text"_s,
                                  u"两行\n$(touch pwned); 'q' \"d\""_s,
                                  u""_s,
                                  u"*"_s,
                                  u"--config"_s,
                                  u"/c fg/config.json"_s};
        const CLICommandResult result = runAndWait(runner, args);

        char buffer[256] = {};
        const ssize_t left = ::read(0, buffer, sizeof buffer);
        ::dup2(savedStdin, 0);
        ::close(savedStdin);
        // A child that had read our stdin would have drained the pipe, leaving fewer bytes or
        // none. The clamp turns a failed read of -1 into length 0, because QByteArray takes a
        // negative length as a request to measure the text itself.
        QCOMPARE(QByteArray(buffer, int(std::max<ssize_t>(left, 0))), protocol);

        QVERIFY2(result.ok, qPrintable(result.stderr));
        QCOMPARE(result.exitCode, 0);
        const QJsonObject seen = QJsonDocument::fromJson(result.stdout.toUtf8()).object();
        QCOMPARE(seen.value(u"stdinLink"_s).toString(), u"/dev/null"_s);
        QCOMPARE(seen.value(u"argv0"_s).toString(), path(u"echo.js"_s));
        QStringList argv;
        for (const QJsonValue &v : seen.value(u"argv"_s).toArray())
            argv << v.toString();
        QCOMPARE(argv, args);
        QCOMPARE(seen.value(u"home"_s).toString(), home);
        // This expectation comes from the runner's own helper, so it shows only that run()
        // composes the PATH the same way. The startsWith check after it pins the first two entries
        // independently.
        const QString expectedPath =
            CLIRunner::composeSearchPath(home, m_node, QProcessEnvironment::systemEnvironment());
        QCOMPARE(seen.value(u"path"_s).toString(), expectedPath);
        QVERIFY(
            expectedPath.startsWith(home + u"/.local/bin:"_s + StorePaths::removingLastComponent(m_node)));
        QVERIFY(!QFile::exists(u"pwned"_s));
    }

    void inputReachesStdinExactly() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"echo.js"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", m_node.toUtf8());
        CLIRunner runner(path(u"home"_s));
        // Holds the three raw bytes e7 a7 98. echo.js reads stdin as Latin-1, one character per
        // byte, so toLatin1() below restores the exact bytes and any re-encoding on the way would
        // show.
        const QByteArray input = "{\"mode\":\"custom\",\"apiKey\":\"sk-\xe7\xa7\x98\"}";
        const CLICommandResult result = runAndWait(runner, {u"agent-settings"_s, u"save"_s}, input);
        QVERIFY2(result.ok, qPrintable(result.stderr));
        const QJsonObject seen = QJsonDocument::fromJson(result.stdout.toUtf8()).object();
        QVERIFY(seen.value(u"stdinLink"_s).toString().startsWith(u"pipe:"_s));
        QCOMPARE(seen.value(u"input"_s).toString().toLatin1(), input);
    }

    // Without any Node in the known places the child is started through env, which finds
    // node on the composed PATH (/usr/bin comes right after ~/.local/bin).
    void envFallbackRunsNodeFromPath() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"echo.js"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", std::nullopt);
        if (!QFile::exists(u"/usr/bin/node"_s))
            QSKIP("needs node in /usr/bin, where the env fallback looks first");
        CLIRunner runner(path(u"empty-home"_s));
        // Empties the list of fixed locations. As nothing has put an nvm tree under this home
        // either, the env fallback is what remains.
        runner.setNodeLocations({});
        const CLICommandResult result = runAndWait(runner, {u"x"_s});
        QVERIFY2(result.ok, qPrintable(result.stderr));
        const QJsonObject seen = QJsonDocument::fromJson(result.stdout.toUtf8()).object();
        QCOMPARE(seen.value(u"argv"_s).toArray(), QJsonArray{u"x"_s});
        QVERIFY(
            seen.value(u"path"_s).toString().startsWith(path(u"empty-home"_s) + u"/.local/bin:/usr/bin:"_s));
    }

    void outcomes_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        // The arguments feed the "exit" branch of behaviours.sh: exit code, then stdout text, then
        // stderr text.
        QTest::newRow("success") << QStringList{u"exit"_s, u"0"_s, u"已派给 Agent\n"_s, u""_s} << true << 0
                                 << u"已派给 Agent\n"_s << u""_s;
        QTest::newRow("failure keeps both streams")
            << QStringList{u"exit"_s, u"3"_s, u"partial"_s, u"Error: nope\n"_s} << false << 3 << u"partial"_s
            << u"Error: nope\n"_s;
        QTest::newRow("agent needs login")
            << QStringList{u"exit"_s, u"78"_s, u""_s, u"login\n"_s} << false << 78 << u""_s << u"login\n"_s;
        QTest::newRow("agent missing")
            << QStringList{u"exit"_s, u"127"_s, u""_s, u""_s} << false << 127 << u""_s << u""_s;
        // The script prints "ok", a newline and the bytes ff fe, which cannot occur in UTF-8. The
        // good start is dropped with the rest, while ok stays true because it follows the exit
        // code and not the decoding.
        QTest::newRow("invalid UTF-8 empties only that stream")
            << QStringList{u"badutf8"_s} << true << 0 << u""_s << u"fine err"_s;
        // sh-node replaces itself through exec, so the script's $$ is the very process the runner
        // started. The expected exit code 9 is the signal number.
        QTest::newRow("killed by a signal is a failure")
            << QStringList{u"selfkill"_s} << false << 9 << u""_s << u""_s;
    }

    void outcomes() {
        QFETCH(QStringList, args);
        QFETCH(bool, ok);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"behaviours.sh"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", path(u"sh-node"_s).toUtf8());
        CLIRunner runner(path(u"home"_s));
        const CLICommandResult result = runAndWait(runner, args);
        QCOMPARE(result.ok, ok);
        QCOMPARE(result.exitCode, exitCode);
        QCOMPARE(result.stdout, out);
        QCOMPARE(result.stderr, err);
    }

    void largeStderrDoesNotBlock() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"behaviours.sh"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", path(u"sh-node"_s).toUtf8());
        CLIRunner runner(path(u"home"_s));
        // 600000 bytes are far more than a default Linux pipe holds, and the script prints "small"
        // only once they are all written. A runner that waited for stdout before draining stderr
        // would hang here.
        const CLICommandResult result = runAndWait(runner, {u"bigerr"_s});
        QVERIFY(result.ok);
        QCOMPARE(result.stdout, u"small"_s);
        QCOMPARE(result.stderr.size(), 600000);
        QCOMPARE(result.stderr, QString(600000, u'e'));
    }

    void largeInputRoundTripsAndEarlyCloseIsHarmless() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"behaviours.sh"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", path(u"sh-node"_s).toUtf8());
        CLIRunner runner(path(u"home"_s));
        const QByteArray big(3 * 1024 * 1024, 'x');
        // cat writes back while it is still being fed, so 3 MiB can pass only if input and output
        // are served in turn; otherwise both pipes fill up and neither side moves.
        const CLICommandResult echoed = runAndWait(runner, {u"cat"_s}, big);
        QVERIFY(echoed.ok);
        QCOMPARE(echoed.stdout.size(), big.size());
        // This child closes its stdin and exits with 5 while megabytes are still to be written.
        // The broken pipe must neither kill the test process nor hide the child's own exit code.
        const CLICommandResult closed = runAndWait(runner, {u"closein"_s}, big);
        QCOMPARE(closed.ok, false);
        QCOMPARE(closed.exitCode, 5);
    }

    // The first run waits for a file that only the second run creates: it can only
    // succeed when both run at the same time.
    void runsProceedConcurrently() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"behaviours.sh"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", path(u"sh-node"_s).toUtf8());
        CLIRunner runner(path(u"home"_s));
        const QString flag = path(u"flag-concurrent"_s);
        std::optional<CLICommandResult> waiter;
        std::optional<CLICommandResult> toucher;
        // waitfor polls about 200 times at 0.05 s and then exits with 1, roughly 10 s in all. That
        // is shorter than the 20 s limit below, so runs that are queued one after the other fail
        // on waiter->ok with its message and not on the timeout.
        runner.run({u"waitfor"_s, flag}, std::nullopt, [&](const CLICommandResult &r) { waiter = r; });
        runner.run({u"touch"_s, flag}, std::nullopt, [&](const CLICommandResult &r) { toucher = r; });
        QTRY_VERIFY_WITH_TIMEOUT(waiter && toucher, 20000);
        QVERIFY(toucher->ok);
        QVERIFY2(waiter->ok, "the waiting run gave up: the runs did not overlap");
        QCOMPARE(waiter->stdout, u"saw it"_s);
    }

    void scriptNotFound() {
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"no-such-cli.js"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", path(u"sh-node"_s).toUtf8());
        CLIRunner runner(path(u"home"_s));
        // Points the bundled lookup at a/dist/src/cli.js, which does not exist here, so the
        // outcome does not depend on where the test program itself lies.
        runner.setApplicationFilePath(path(u"a/b/companion"_s));
        const CLICommandResult result = runAndWait(runner, {u"restart"_s});
        QCOMPARE(result.ok, false);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.stdout, QString());
        QCOMPARE(result.stderr, u"找不到 dist/src/cli.js，请先构建项目。"_s);
        QCOMPARE(result.message(), u"找不到 dist/src/cli.js，请先构建项目。"_s);
    }

    void launchFailure_data() {
        QTest::addColumn<QByteArray>("nodeContent");
        // The literal is split because a hex escape takes in every hex digit that follows: in
        // "\x7fELF" the E would become part of the escape.
        QTest::newRow("executable without an interpreter line") << QByteArray("\x7f"
                                                                              "ELF-not-really");
        // The node file itself exists and is executable; it is its interpreter that the system
        // cannot find when starting it.
        QTest::newRow("interpreter that does not exist") << QByteArray("#!/no/such/interpreter\n");
    }

    void launchFailure() {
        QFETCH(QByteArray, nodeContent);
        QTemporaryDir root;
        const QString brokenNode = root.filePath(u"bin/node"_s);
        QVERIFY(writeScript(brokenNode, nodeContent));
        ScopedEnv script("BURROWLY_CLI_PATH", path(u"behaviours.sh"_s).toUtf8());
        ScopedEnv node("BURROWLY_NODE_BIN", brokenNode.toUtf8());
        CLIRunner runner(path(u"home"_s));
        const CLICommandResult result = runAndWait(runner, {u"exit"_s, u"0"_s});
        QCOMPARE(result.ok, false);
        QCOMPARE(result.exitCode, 1);
        QCOMPARE(result.stdout, QString());
        QVERIFY2(result.stderr.startsWith(u"无法启动 CLI："_s), qPrintable(result.stderr));
        // The reason after the prefix comes from the system and may vary, so the test asks only
        // that some text follows.
        QVERIFY(result.stderr.size() > u"无法启动 CLI："_s.size());
    }

    void decodeUtf8Strict_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QByteArray("abc") << u"abc"_s;
        QTest::newRow("chinese") << QByteArray("\xe5\xae\x8c\xe6\x88\x90") << u"完成"_s;
        // e5 opens a three-byte sequence but one byte is missing. The valid "ok" before it is not
        // kept: a bad byte anywhere empties the whole result.
        QTest::newRow("truncated sequence") << QByteArray("ok\xe5\xae") << QString();
        // c0 af spells '/' in two bytes, while UTF-8 allows only the shortest form. The next row
        // encodes U+D800, a surrogate that may not appear in UTF-8.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString();
        QTest::newRow("lone surrogate") << QByteArray("\xed\xa0\x80") << QString();
        // Empty input and rejected input give equal results, so a caller cannot tell them apart
        // from the return value alone.
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void decodeUtf8Strict() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(CLIRunner::decodeUtf8Strict(bytes), expected);
    }
};

// Provides a QCoreApplication, whose event loop the completions need, without requiring a display.
QTEST_GUILESS_MAIN(TestCLIRunner)
#include "tst_clirunner.moc"
