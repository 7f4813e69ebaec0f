#include "platform/UserAccount.h"
#include "store/CLICommandResult.h"
#include "store/DraftSettingsSnapshot.h"
#include "store/DraftSettingsUpdate.h"
#include "store/StorePaths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;

class TestStoreValues : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void message_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::addColumn<QString>("expected");

        // The message is the last line that is not blank, trimmed, so neither the trailing breaks
        // nor the spaces around the text may show.
        QTest::newRow("success: last of two lines, blanks and trailing breaks")
            << true << 0 << u"第一行\n\n\n  已派给 Agent  \n\n"_s << u""_s << u"已派给 Agent"_s;
        QTest::newRow("success ignores stderr")
            << true << 0 << u"ok line"_s << u"warning: x"_s << u"ok line"_s;
        // Success without usable output gives a fixed text; what stderr holds is not used even
        // then.
        QTest::newRow("success, empty output") << true << 0 << u""_s << u"noise"_s << u"完成"_s;
        QTest::newRow("success, blank output") << true << 0 << u" \n\t\r\n"_s << u""_s << u"完成"_s;
        QTest::newRow("failure: stdout when stderr empty")
            << false << 2 << u"usage: cli inbox\n"_s << u""_s << u"usage: cli inbox"_s;
        QTest::newRow("failure: both empty") << false << 2 << u""_s << u""_s << u"命令执行失败（退出码 2）"_s;
        QTest::newRow("failure: stack line trimmed")
            << false << 1 << u"out"_s << u"Error: boom\n    at main (cli.js:3:9)\n"_s
            << u"at main (cli.js:3:9)"_s;
        // The stream is chosen by whether stderr is empty, not by whether it is blank. White space
        // alone therefore leads to the exit code text, although stdout has words to show.
        QTest::newRow("failure: blank stderr still wins over stdout")
            << false << 1 << u"some text"_s << u"  \n \n"_s << u"命令执行失败（退出码 1）"_s;
        // Besides the line feed, a carriage return, vertical tab, form feed, U+0085, U+2028 and
        // U+2029 must each end a line. If one of them did not, the result would hold more than the
        // final "g".
        QTest::newRow("every line break splits")
            << true << 0 << u"a\rb\u000Bc\u000Cd\u0085e\u2028f\u2029 g "_s << u""_s << u"g"_s;
        // Whether the pair counts as one break or two cannot show here, since an empty line
        // between them would be skipped anyway.
        QTest::newRow("CR LF") << true << 0 << u"one\r\ntwo\r\n"_s << u""_s << u"two"_s;
        QTest::newRow("negative exit code")
            << false << -1 << u""_s << u""_s << u"命令执行失败（退出码 -1）"_s;

        // The limit is read from the class, so the rows below keep testing its exact edge when it
        // changes. It counts UTF-16 code units, as QString does.
        const qsizetype limit = CLICommandResult::maxMessageLength;
        const QString atLimit(limit, u'x');
        QTest::newRow("a line of the longest length is whole")
            << false << 1 << u""_s << atLimit + u"\n"_s << atLimit;
        // Trimming comes before measuring: the text is limit + 1 units without its spaces. The cut
        // keeps limit - 1 of them, and the ellipsis brings the result to exactly the limit.
        QTest::newRow("one character more is cut and marked")
            << false << 1 << u""_s << u"  "_s + atLimit + u"y  \n"_s << QString(limit - 1, u'x') + u"…"_s;
        // The emoji takes the units at limit - 2 and limit - 1. Keeping limit - 1 units would
        // leave half of it, so the cut moves back by one and the result is one unit shorter than
        // the limit.
        QTest::newRow("a character of two code units is never split")
            << true << 0 << QString(limit - 2, u'x') + u"😀tail"_s << u""_s
            << QString(limit - 2, u'x') + u"…"_s;
        // The length limit applies to the chosen line alone; cutting the whole output first would
        // lose "short".
        QTest::newRow("only the last line counts, however long the earlier ones")
            << true << 0 << QString(5 * limit, u'x') + u"\nshort\n\n"_s << u""_s << u"short"_s;
    }

    void message() {
        QFETCH(bool, ok);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QFETCH(QString, expected);
        CLICommandResult result;
        result.ok = ok;
        result.exitCode = exitCode;
        result.stdout = out;
        result.stderr = err;
        QCOMPARE(result.message(), expected);
    }

    // The hint depends on both fields: 78 and 127 mean something only when ok is false, and other
    // failing statuses ask for nothing.
    void agentSetup_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<CLICommandResult::AgentSetup>("expected");
        using Setup = CLICommandResult::AgentSetup;
        QTest::newRow("78: log in") << false << 78 << Setup::login;
        QTest::newRow("127: install") << false << 127 << Setup::install;
        QTest::newRow("other failure") << false << 1 << Setup::none;
        QTest::newRow("killed") << false << -1 << Setup::none;
        // Only a failure asks anything of the user, whatever the status says.
        QTest::newRow("success") << true << 0 << Setup::none;
        QTest::newRow("success carrying 78") << true << 78 << Setup::none;
    }

    void agentSetup() {
        QFETCH(bool, ok);
        QFETCH(int, exitCode);
        QFETCH(CLICommandResult::AgentSetup, expected);
        CLICommandResult result;
        result.ok = ok;
        result.exitCode = exitCode;
        QCOMPARE(result.agentSetup(), expected);
    }

    void snapshot_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<bool>("hasApiKey");

        // Modes travel as int and are compared as int. Rows that must not decode carry 0 and empty
        // strings as fillers, which snapshot() does not compare.
        const int def = int(DraftSettingsMode::defaultSettings);
        const int custom = int(DraftSettingsMode::custom);
        const int existing = int(DraftSettingsMode::existing);
        // A missing key and an explicit null both decode to an unset optional: model is absent
        // here and baseUrl is null.
        QTest::newRow("existing, no model, null baseUrl")
            << u"{\"mode\":\"existing\",\"baseUrl\":null,\"hasApiKey\":false}"_s << true << existing
            << u"<none>"_s << u"<none>"_s << false;
        // Unknown keys such as "extra" are ignored, so the command may add fields without breaking
        // the decoder.
        QTest::newRow("custom with everything, white space around")
            << u"\n  {\"mode\":\"custom\",\"model\":\"claude-x\",\"baseUrl\":\"https://llm.example/v1\","
               "\"hasApiKey\":true,\"extra\":1}\n\n"_s
            << true << custom << u"claude-x"_s << u"https://llm.example/v1"_s << true;
        QTest::newRow("default") << u"{\"mode\":\"default\",\"hasApiKey\":false}"_s << true << def
                                 << u"<none>"_s << u"<none>"_s << false;
        // hasApiKey is required; its absence rejects the whole output instead of counting as
        // false.
        QTest::newRow("missing hasApiKey")
            << u"{\"mode\":\"existing\"}"_s << false << 0 << u""_s << u""_s << false;
        QTest::newRow("hasApiKey as string")
            << u"{\"mode\":\"existing\",\"hasApiKey\":\"no\"}"_s << false << 0 << u""_s << u""_s << false;
        // Mode names are matched with their case: "default" is accepted above, "Default" is not.
        QTest::newRow("unknown mode")
            << u"{\"mode\":\"Default\",\"hasApiKey\":true}"_s << false << 0 << u""_s << u""_s << false;
        // A value of the wrong type is not treated like null: it makes the whole snapshot invalid.
        QTest::newRow("model of wrong type") << u"{\"mode\":\"custom\",\"model\":7,\"hasApiKey\":true}"_s
                                             << false << 0 << u""_s << u""_s << false;
        // The output has to be one JSON object and nothing else but white space, so a log line
        // after it is refused.
        QTest::newRow("text after the object")
            << u"{\"mode\":\"custom\",\"hasApiKey\":true}\ndone"_s << false << 0 << u""_s << u""_s << false;
        QTest::newRow("array") << u"[]"_s << false << 0 << u""_s << u""_s << false;
        QTest::newRow("empty") << u""_s << false << 0 << u""_s << u""_s << false;
    }

    void snapshot() {
        QFETCH(QString, output);
        QFETCH(bool, valid);
        const std::optional<DraftSettingsSnapshot> decoded = DraftSettingsSnapshot::fromOutput(output);
        QCOMPARE(decoded.has_value(), valid);
        // An invalid row ends here, because reading through the empty optional below would be
        // undefined.
        if (!valid)
            return;
        QFETCH(int, mode);
        QFETCH(QString, model);
        QFETCH(QString, baseUrl);
        QFETCH(bool, hasApiKey);
        QCOMPARE(int(decoded->mode), mode);
        // The substitute text keeps an unset value apart from one that is set but empty.
        QCOMPARE(decoded->model.value_or(u"<none>"_s), model);
        QCOMPARE(decoded->baseUrl.value_or(u"<none>"_s), baseUrl);
        QCOMPARE(decoded->hasApiKey, hasApiKey);
    }

    void updateJson_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("apiKey");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("default alone") << int(DraftSettingsMode::defaultSettings) << u"<none>"_s
                                       << u"<none>"_s << QByteArray("{\"mode\":\"default\"}");
        // Keys are expected in sorted order, the way QJsonObject writes them, and the Chinese
        // characters as plain UTF-8 rather than escapes.
        QTest::newRow("custom with address and key")
            << int(DraftSettingsMode::custom) << u"https://llm.example/v1"_s << u"sk-秘密-1"_s
            << QByteArray(
                   "{\"apiKey\":\"sk-秘密-1\",\"baseUrl\":\"https://llm.example/v1\",\"mode\":\"custom\"}");
        // An empty key is still a value and has to be written, while the unset baseUrl is left out
        // of the object altogether.
        QTest::newRow("existing with empty key kept")
            << int(DraftSettingsMode::existing) << u"<none>"_s << u""_s
            << QByteArray("{\"apiKey\":\"\",\"mode\":\"existing\"}");
    }

    void updateJson() {
        QFETCH(int, mode);
        QFETCH(QString, baseUrl);
        QFETCH(QString, apiKey);
        QFETCH(QByteArray, expected);
        DraftSettingsUpdate update;
        update.mode = DraftSettingsMode(mode);
        if (baseUrl != u"<none>")
            update.baseUrl = baseUrl;
        if (apiKey != u"<none>")
            update.apiKey = apiKey;
        const QByteArray json = update.toJson();
        QVERIFY(!json.endsWith('\n'));
        // This detects indented output only because no row has a space inside a value; a new row
        // must keep to that.
        QVERIFY(!json.contains(' '));
        // Key order carries no meaning: compare as objects, and the bytes as Qt writes them.
        QCOMPARE(QJsonDocument::fromJson(json).object(), QJsonDocument::fromJson(expected).object());
        QCOMPARE(json, expected);
    }

    void paths_data() {
        QTest::addColumn<QString>("home");   // "<unset>" leaves HOME out
        QTest::addColumn<QString>("config"); // "<unset>" leaves BURROWLY_CONFIG_PATH out
        QTest::addColumn<QString>("expectedHome");
        QTest::addColumn<QString>("expectedItems");
        QTest::addColumn<QString>("expectedConfig");

        QTest::newRow("plain home") << u"/home/mei"_s << u"<unset>"_s << u"/home/mei"_s
                                    << u"/home/mei/.local/state/burrowly-channel/inbox/items"_s
                                    << u"/home/mei/.config/burrowly-channel/config.json"_s;
        // homeDir keeps the slash exactly as given; only joining takes care not to add a second
        // one.
        QTest::newRow("trailing slash is not doubled")
            << u"/home/mei/"_s << u"<unset>"_s << u"/home/mei/"_s
            << u"/home/mei/.local/state/burrowly-channel/inbox/items"_s
            << u"/home/mei/.config/burrowly-channel/config.json"_s;
        // An empty HOME counts as set, so there is no fallback to the account's home, and the
        // joined paths start without a slash.
        QTest::newRow("empty home makes paths relative")
            << u""_s << u"<unset>"_s << u""_s << u".local/state/burrowly-channel/inbox/items"_s
            << u".config/burrowly-channel/config.json"_s;
        QTest::newRow("config override")
            << u"/h"_s << u"/etc/burrowly/c.json"_s << u"/h"_s
            << u"/h/.local/state/burrowly-channel/inbox/items"_s << u"/etc/burrowly/c.json"_s;
        // Unlike HOME, an empty override is treated as if it were absent.
        QTest::newRow("empty config override is ignored")
            << u"/h"_s << u""_s << u"/h"_s << u"/h/.local/state/burrowly-channel/inbox/items"_s
            << u"/h/.config/burrowly-channel/config.json"_s;
        QTest::newRow("root home") << u"/"_s << u"<unset>"_s << u"/"_s
                                   << u"/.local/state/burrowly-channel/inbox/items"_s
                                   << u"/.config/burrowly-channel/config.json"_s;
    }

    void paths() {
        QFETCH(QString, home);
        QFETCH(QString, config);
        QFETCH(QString, expectedHome);
        QFETCH(QString, expectedItems);
        QFETCH(QString, expectedConfig);
        // This starts out empty and does not copy the variables of the test process, so the HOME
        // of whoever runs the tests has no influence.
        QProcessEnvironment env;
        // Inserting an empty string differs from not inserting at all, and the rows rely on that
        // difference.
        if (home != u"<unset>")
            env.insert(u"HOME"_s, home);
        if (config != u"<unset>")
            env.insert(u"BURROWLY_CONFIG_PATH"_s, config);
        const StorePaths paths = StorePaths::fromEnvironment(env);
        QCOMPARE(paths.homeDir, expectedHome);
        QCOMPARE(paths.inboxItemsDir, expectedItems);
        QCOMPARE(paths.configPath, expectedConfig);
        // The status file and log directory are checked by their relation to stateDir, so the
        // tables need no columns for them.
        QCOMPARE(paths.statusPath, StorePaths::join(paths.stateDir, u"status.json"_s));
        QCOMPARE(paths.logDir, StorePaths::join(paths.stateDir, u"logs"_s));
        QVERIFY(paths.inboxItemsDir.startsWith(paths.stateDir));
    }

    void unsetHomeUsesTheAccountHome() {
        const StorePaths paths = StorePaths::fromEnvironment(QProcessEnvironment());
        // Checked first because an empty home would let the startsWith below pass for any state
        // directory.
        QVERIFY(!paths.homeDir.isEmpty());
        QCOMPARE(paths.homeDir, accountHomeDirectory());
        QVERIFY(paths.stateDir.startsWith(paths.homeDir));
    }

    void removingLastComponent_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file") << u"/usr/bin/env"_s << u"/usr/bin"_s;
        // A trailing slash does not form a component of its own: "/a/b/" loses "b" and gives "/a",
        // not "/a/b".
        QTest::newRow("trailing slash") << u"/a/b/"_s << u"/a"_s;
        QTest::newRow("top level") << u"/a"_s << u"/"_s;
        // The root is its own parent, so going up repeatedly from an absolute path stays at "/"
        // and does not end in an empty string.
        QTest::newRow("root") << u"/"_s << u"/"_s;
        QTest::newRow("bare name") << u"node"_s << u""_s;
        QTest::newRow("relative") << u"bin/node"_s << u"bin"_s;
        QTest::newRow("empty") << u""_s << u""_s;
    }

    void removingLastComponent() {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(StorePaths::removingLastComponent(path), expected);
    }
};

// No GUI application is created, so the test runs without a display. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestStoreValues)
#include "tst_storevalues.moc"
