/*
 * Drives GnomeCustomKeybinding against real settings storage and checks what it leaves there. The
 * registration tests may first plant a rival shortcut, then ask for Ctrl+Alt+P and read the
 * settings back through gsettings. Objects built on the same state file within one test stand for
 * successive runs of the program. The data-driven tests cover the text parsing and accelerator
 * matching. Environment variables have to be set before gsettings is started, since the child
 * process inherits them.
 */
#include "platform/linux/GSettingsCommand.h"
#include "platform/linux/GnomeCustomKeybinding.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// GNOME's custom shortcut, written and read back through the real gsettings tool against
// GLib's keyfile backend in a private config folder, which every new gsettings process
// reads again as a later run of the companion would.
class TestGnomeCustomKeybinding : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_config;
    // The space and the apostrophe make quoting matter: unquoted, the path splits in two, and
    // plain single quotes around it would end at the apostrophe.
    const QString m_program = u"/opt/it's here/burrowly-companion"_s;

    QString stateFile() const { return m_config->filePath(u"burrowly-channel/gnome-shortcut.conf"_s); }

    // A failed run gives a marker text, so it can't pass for an empty value; trimming removes the
    // newline gsettings prints.
    static QString gsettings(const QStringList &arguments) {
        return QString::fromUtf8(GSettingsCommand::run(arguments).value_or(QByteArray("<failed>"))).trimmed();
    }
    // An unreadable list becomes one marker element, so a test that expects no entries fails
    // instead of taking it for an empty list.
    static QStringList listed() {
        return GSettingsCommand::parseStrings(
                   gsettings(GSettingsCommand::get(GnomeCustomKeybinding::mediaKeysSchema,
                                                   GnomeCustomKeybinding::listKey)))
            .value_or(QStringList{u"<unreadable>"_s});
    }
    // The custom schema has no fixed path, so the entry's path is joined to it. A single string
    // parses to a one-element list; an unparsable value ends as an empty string.
    static QString entryValue(const QString &path, const QString &key) {
        return GSettingsCommand::parseStrings(
                   gsettings(GSettingsCommand::get(
                       GSettingsCommand::schemaAt(GnomeCustomKeybinding::customSchema, path), key)))
            .value_or(QStringList{})
            .value(0);
    }
    // Lists the path last, appended to what is already there, because setting the key replaces the
    // whole array and would drop other entries.
    static void addOtherEntry(const QString &path, const QString &binding) {
        using namespace GSettingsCommand;
        const QString at = schemaAt(GnomeCustomKeybinding::customSchema, path);
        QVERIFY(run(set(at, u"name"_s, quote(u"Terminal"_s))));
        QVERIFY(run(set(at, u"command"_s, quote(u"xterm"_s))));
        QVERIFY(run(set(at, u"binding"_s, quote(binding))));
        QVERIFY(run(set(GnomeCustomKeybinding::mediaKeysSchema, GnomeCustomKeybinding::listKey,
                        quoteList(listed() + QStringList{path}))));
    }

private Q_SLOTS:
    void initTestCase() {
        // The tool must exist and know the schema, as list-keys exits non-zero for an unknown one.
        // Skipping here skips the whole class.
        if (QStandardPaths::findExecutable(u"gsettings"_s).isEmpty() ||
            QProcess::execute(u"gsettings"_s, {u"list-keys"_s, GnomeCustomKeybinding::mediaKeysSchema}) != 0)
            QSKIP("GNOME's settings daemon schemas are not installed");
        qputenv("GSETTINGS_BACKEND", "keyfile");
    }

    void init() {
        // Runs before each test and each data row. Replacing the pointer deletes the previous
        // folder, so no shortcut or state file carries over.
        m_config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", m_config->path().toUtf8());
    }

    void gvariantText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("strings");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty array") << u"@as []"_s << QStringList{} << true;
        QTest::newRow("array") << u"['/a/', \"/b/\"]"_s << QStringList{u"/a/"_s, u"/b/"_s} << true;
        QTest::newRow("single string") << u"'<Super>p'"_s << QStringList{u"<Super>p"_s} << true;
        // Once C++ has unescaped it, the text is ['it\'s', 'a\\b'], which must give it's and a\b.
        QTest::newRow("escapes") << u"['it\\'s', 'a\\\\b']"_s << QStringList{u"it's"_s, u"a\\b"_s} << true;
        QTest::newRow("a number") << u"5"_s << QStringList{} << false;
        QTest::newRow("unclosed") << u"['a', 'b'"_s << QStringList{} << false;
        QTest::newRow("trailing text") << u"'a' x"_s << QStringList{} << false;
    }

    void gvariantText() {
        QFETCH(QString, text);
        QFETCH(QStringList, strings);
        QFETCH(bool, valid);
        const std::optional<QStringList> parsed = GSettingsCommand::parseStrings(text);
        // No value means unreadable text, which is not the same as the valid empty list of the
        // first row.
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(*parsed, strings);
            // What we write reads back the same.
            QCOMPARE(GSettingsCommand::parseStrings(GSettingsCommand::quoteList(strings)), strings);
        }
    }

    void acceleratorIsControlAltP_data() {
        QTest::addColumn<QString>("accelerator");
        QTest::addColumn<bool>("matches");
        QTest::newRow("ours") << u"<Control><Alt>p"_s << true;
        // Primary is GTK's other name for Control, and Mod1 stands for Alt. Order and letter case
        // don't count, but the set of modifiers must match exactly: an extra Shift or a missing
        // Alt makes another shortcut.
        QTest::newRow("other order, capital") << u"<Alt><Primary>P"_s << true;
        QTest::newRow("short names") << u"<Ctrl><Mod1>p"_s << true;
        QTest::newRow("with shift") << u"<Control><Alt><Shift>p"_s << false;
        QTest::newRow("without alt") << u"<Control>p"_s << false;
        QTest::newRow("another key") << u"<Control><Alt>o"_s << false;
        QTest::newRow("disabled") << QString() << false;
    }

    void acceleratorIsControlAltP() {
        QFETCH(QString, accelerator);
        QFETCH(bool, matches);
        QCOMPARE(GnomeCustomKeybinding::isControlAltP(accelerator), matches);
    }

    // The command survives GLib's shell-like split, a quote in the path included.
    void commandQuotesTheProgram() {
        const QString command = GnomeCustomKeybinding::command(m_program);
        QProcess python;
        // shlex splits by shell rules and the words are joined with a bar, so the expected line
        // proves exactly two arguments: the whole path, then the option.
        python.start(u"/usr/bin/python3"_s,
                     {u"-c"_s, u"import shlex,sys; print('|'.join(shlex.split(sys.argv[1])))"_s, command});
        QVERIFY(python.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 m_program + u"|--toggle-inbox"_s);
    }

    // A first run adds one entry next to the user's own; later runs find it and add none.
    void addedOnceBesideOthersAndKeptAcrossRuns() {
        addOtherEntry(u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"_s,
                      u"<Super>t"_s);
        {
            GnomeCustomKeybinding first(m_program, stateFile());
            QVERIFY(first.registerControlOptionP());
            first.unregister(); // the entry stays for the desktop to run
        }
        const QString ours = GnomeCustomKeybinding::entryPath;
        QCOMPARE(listed(),
                 (QStringList{u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/"_s,
                              ours}));
        QCOMPARE(entryValue(ours, u"binding"_s), u"<Control><Alt>p"_s);
        QCOMPARE(entryValue(ours, u"name"_s), u"Burrowly Channel"_s);
        QCOMPARE(entryValue(ours, u"command"_s), GnomeCustomKeybinding::command(m_program));

        // A later run from elsewhere keeps the one entry and points it at itself.
        GnomeCustomKeybinding again(u"/usr/bin/burrowly-companion"_s, stateFile());
        QVERIFY(again.registerControlOptionP());
        // One of ours and two in total: the second run neither listed its path twice nor dropped
        // the user's entry.
        QCOMPARE(listed().count(ours), 1);
        QCOMPARE(listed().size(), 2);
        QCOMPARE(entryValue(ours, u"command"_s), u"'/usr/bin/burrowly-companion' --toggle-inbox"_s);
    }

    // Ctrl+Alt+P held by another binding of GNOME's (a custom one, or a window manager key)
    // is left alone, and nothing is added.
    void aKeyInUseIsNeverTaken_data() {
        QTest::addColumn<QString>("where"); // "custom" or a schema and key
        QTest::newRow("another custom shortcut") << u"custom"_s;
        QTest::newRow("a window manager key") << u"org.gnome.desktop.wm.keybindings switch-to-workspace-1"_s;
        QTest::newRow("a settings-daemon key") << u"org.gnome.settings-daemon.plugins.media-keys home"_s;
    }

    void aKeyInUseIsNeverTaken() {
        QFETCH(QString, where);
        const QString other = u"/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom3/"_s;
        if (where == u"custom"_s) {
            addOtherEntry(other, u"<Primary><Alt>P"_s);
        } else {
            // The row holds schema and key with a space between. These keys hold arrays of
            // accelerators, unlike a custom entry's single string, hence quoteList.
            const QStringList schemaKey = where.split(u' ');
            QVERIFY(GSettingsCommand::run(GSettingsCommand::set(
                schemaKey[0], schemaKey[1], GSettingsCommand::quoteList({u"<Alt><Control>p"_s}))));
        }
        // Taken once the rival binding is in place, so equality afterwards proves that the refused
        // registration left the list alone.
        const QStringList before = listed();
        GnomeCustomKeybinding keybinding(m_program, stateFile());
        QVERIFY(!keybinding.registerControlOptionP());
        QCOMPARE(listed(), before);
        QVERIFY(!before.contains(GnomeCustomKeybinding::entryPath));
        if (where == u"custom"_s)
            QCOMPARE(entryValue(other, u"binding"_s), u"<Primary><Alt>P"_s);
    }

    // The user removed the entry in Settings: it is not put back.
    void anEntryTheUserRemovedStaysRemoved() {
        {
            GnomeCustomKeybinding first(m_program, stateFile());
            QVERIFY(first.registerControlOptionP());
        }
        // Only the list is emptied. The entry's own keys and the state file stay, so the next
        // object doesn't find what a first run finds.
        QVERIFY(GSettingsCommand::run(GSettingsCommand::set(GnomeCustomKeybinding::mediaKeysSchema,
                                                            GnomeCustomKeybinding::listKey, u"@as []"_s)));
        GnomeCustomKeybinding later(m_program, stateFile());
        QVERIFY(!later.registerControlOptionP());
        QCOMPARE(listed(), QStringList{});
    }

    // No settings daemon schema (another desktop, or gsettings missing): no shortcut.
    void withoutTheSchemaThereIsNoShortcut() {
        const QByteArray dirs = qgetenv("XDG_DATA_DIRS");
        // Both variables now lead GLib to a folder without compiled schemas, so the gsettings
        // child can't find the one it needs there.
        qputenv("GSETTINGS_SCHEMA_DIR", m_config->path().toUtf8());
        qputenv("XDG_DATA_DIRS", m_config->path().toUtf8());
        GnomeCustomKeybinding keybinding(m_program, stateFile());
        const bool registered = keybinding.registerControlOptionP();
        // Put back before the check, because a failing QVERIFY returns at once and would leave the
        // changed environment behind.
        qunsetenv("GSETTINGS_SCHEMA_DIR");
        qputenv("XDG_DATA_DIRS", dirs);
        QVERIFY(!registered);
    }
};

QTEST_GUILESS_MAIN(TestGnomeCustomKeybinding)
#include "tst_gnomecustomkeybinding.moc"
