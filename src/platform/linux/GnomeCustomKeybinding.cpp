/*
 * Registers Ctrl+Alt+P as a GNOME custom shortcut that runs this program with toggleFlag, using
 * the gsettings tool for each read and write. registerControlOptionP first looks for its own entry
 * in the list of custom shortcuts and, if it is there, only keeps its command current. Otherwise
 * it adds the entry, unless the state file says it was added before or another binding already
 * uses the keys. The tool runs synchronously, so the caller waits for every step.
 */
#include "platform/linux/GnomeCustomKeybinding.h"

#include "platform/linux/GSettingsCommand.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The schemas whose keys are key bindings in a GNOME session; one that is not installed
// holds none.
const QStringList bindingSchemas{
    u"org.gnome.desktop.wm.keybindings"_s,  u"org.gnome.shell.keybindings"_s,
    u"org.gnome.mutter.keybindings"_s,      u"org.gnome.mutter.wayland.keybindings"_s,
    GnomeCustomKeybinding::mediaKeysSchema,
};

// Set in the state file once the entry has been added. If the entry is later missing from the list
// while this is true, it was removed since and must not come back.
const QString offeredKey = u"gnome/customKeybindingAdded"_s;

// Gives none both when the tool fails and when the value is not a string or a list of strings.
std::optional<QStringList> readStrings(const QString &schemaAtPath, const QString &key) {
    const std::optional<QByteArray> out = GSettingsCommand::run(GSettingsCommand::get(schemaAtPath, key));
    if (!out)
        return std::nullopt;
    return GSettingsCommand::parseStrings(QString::fromUtf8(*out));
}

bool anyIsControlAltP(const QString &valueText) {
    const std::optional<QStringList> accelerators = GSettingsCommand::parseStrings(valueText);
    // Keys of other types, such as numbers or booleans, cannot hold an accelerator and count as no
    // match.
    if (!accelerators)
        return false;
    for (const QString &accelerator : *accelerators)
        if (GnomeCustomKeybinding::isControlAltP(accelerator))
            return true;
    return false;
}

} // namespace

GnomeCustomKeybinding::GnomeCustomKeybinding(const QString &program, const QString &stateFile,
                                             QObject *parent)
    : HotKeyGrabber(parent)
    , m_program(program)
    , m_stateFile(stateFile) {}

QString GnomeCustomKeybinding::command(const QString &program) {
    // GLib splits the command like a shell: single quotes keep everything but a quote,
    // which is closed, escaped and reopened.
    QString quoted = program;
    // For example /opt/it's/app becomes '/opt/it'\''s/app' once the outer quotes are added.
    quoted.replace(u"'"_s, u"'\\''"_s);
    return u"'"_s + quoted + u"' "_s + toggleFlag;
}

bool GnomeCustomKeybinding::isControlAltP(const QString &accelerator) {
    // The first group takes all leading modifiers in angle brackets, the second the key name. An
    // empty string, as used for a disabled binding, does not match.
    static const QRegularExpression pattern(u"^((?:<[^<>]+>)*)\\s*([^<>\\s]+)$"_s);
    const QRegularExpressionMatch match = pattern.match(accelerator.trimmed());
    if (!match.hasMatch() || match.captured(2).compare(u"p"_s, Qt::CaseInsensitive) != 0)
        return false;
    // A set makes order and repetition irrelevant. Synonyms are folded into one name, so
    // <Primary><Mod1>P and <Alt><Control>p both match, while unknown names are kept:
    // <Control><Alt><Shift>p yields three modifiers and fails the comparison.
    QSet<QString> modifiers;
    static const QRegularExpression modifier(u"<([^<>]+)>"_s);
    for (auto it = modifier.globalMatch(match.captured(1)); it.hasNext();) {
        const QString name = it.next().captured(1).toLower();
        if (name == u"control"_s || name == u"ctrl"_s || name == u"ctl"_s || name == u"primary"_s)
            modifiers << u"control"_s;
        else if (name == u"alt"_s || name == u"mod1"_s)
            modifiers << u"alt"_s;
        else
            modifiers << name;
    }
    return modifiers == QSet<QString>{u"control"_s, u"alt"_s};
}

// Returns true when the entry is in place with some key combination. The order of the checks
// matters: an entry still listed is accepted even if the state file was lost, and the scan of all
// other bindings, the slowest part, runs only when an entry might really be added.
bool GnomeCustomKeybinding::registerControlOptionP() {
    const std::optional<QStringList> listed = readStrings(mediaKeysSchema, listKey);
    if (!listed) {
        // No gsettings, no settings daemon's schema: not a GNOME that runs custom shortcuts.
        return false;
    }
    const QString entry = GSettingsCommand::schemaAt(customSchema, entryPath);
    QSettings state(m_stateFile, QSettings::IniFormat);
    if (listed->contains(entryPath)) {
        // Ours from an earlier run (read in one go: this runs at every start); the
        // executable may have moved since.
        QString runs;
        QString keys;
        const std::optional<QByteArray> out = GSettingsCommand::run(GSettingsCommand::listRecursively(entry));
        for (const QString &line :
             QString::fromUtf8(out.value_or(QByteArray())).split(u'\n', Qt::SkipEmptyParts)) {
            const std::optional<GSettingsCommand::Entry> setting = GSettingsCommand::parseEntry(line);
            // Takes the first string of the value; a line that does not parse or a value of
            // another type gives an empty string.
            const QString value =
                setting ? GSettingsCommand::parseStrings(setting->valueText).value_or(QStringList{}).value(0)
                        : QString();
            if (setting && setting->key == u"command"_s)
                runs = value;
            else if (setting && setting->key == u"binding"_s)
                keys = value;
        }
        // Writes only when the stored command differs, so a normal start changes nothing in the
        // settings.
        if (runs != command(m_program))
            GSettingsCommand::run(
                GSettingsCommand::set(entry, u"command"_s, GSettingsCommand::quote(command(m_program))));
        // The user may have chosen other keys in GNOME's settings, so any binding counts and it is
        // not reset to the default. An empty one means the shortcut is disabled.
        return !keys.isEmpty();
    }
    if (state.value(offeredKey).toBool()) {
        std::fputs("burrowly-companion: Ctrl+Alt+P was removed from GNOME's custom shortcuts; not adding it "
                   "again\n",
                   stderr);
        return false;
    }
    if (controlAltPTaken(*listed)) {
        std::fputs(
            "burrowly-companion: Ctrl+Alt+P is already a GNOME keyboard shortcut; the companion does not "
            "take it over\n",
            stderr);
        return false;
    }
    if (!writeEntry(*listed))
        return false;
    // Recorded only after a successful write, so a failed attempt is tried again at the next
    // start.
    state.setValue(offeredKey, true);
    state.sync();
    std::fprintf(stderr,
                 "burrowly-companion: Ctrl+Alt+P now opens the inbox; it is listed as \"%s\" in GNOME %s\n",
                 qPrintable(entryName), qPrintable(settingsPlace));
    return true;
}

bool GnomeCustomKeybinding::controlAltPTaken(const QStringList &customPaths) const {
    for (const QString &schema : bindingSchemas) {
        const std::optional<QByteArray> out =
            GSettingsCommand::run(GSettingsCommand::listRecursively(schema));
        // A schema that cannot be read is skipped, since it offers no binding to conflict with.
        if (!out)
            continue;
        for (const QString &line : QString::fromUtf8(*out).split(u'\n', Qt::SkipEmptyParts)) {
            const std::optional<GSettingsCommand::Entry> setting = GSettingsCommand::parseEntry(line);
            // The list key is left out because its strings are settings paths, not accelerators.
            if (setting && setting->key != listKey && anyIsControlAltP(setting->valueText))
                return true;
        }
    }
    // Custom shortcuts use a relocatable schema, which has no values without a path, so the loop
    // above does not reach them and each listed path is queried by itself.
    for (const QString &path : customPaths) {
        const std::optional<QByteArray> out = GSettingsCommand::run(
            GSettingsCommand::get(GSettingsCommand::schemaAt(customSchema, path), u"binding"_s));
        if (out && anyIsControlAltP(QString::fromUtf8(*out)))
            return true;
    }
    return false;
}

bool GnomeCustomKeybinding::writeEntry(const QStringList &customPaths) {
    using namespace GSettingsCommand;
    const QString entry = schemaAt(customSchema, entryPath);
    // The entry is complete before it is listed: the settings daemon reads it when the list
    // changes.
    for (const auto &[key, value] :
         {std::pair{u"name"_s, entryName}, std::pair{u"command"_s, command(m_program)},
          std::pair{u"binding"_s, binding}}) {
        // Stops at the first failure, before the entry is listed. What was written so far stays
        // unlisted, and a later attempt overwrites it at the same path.
        if (!run(set(entry, key, quote(value))))
            return false;
    }
    // Read again just before writing, so an entry another instance added meanwhile is kept
    // and ours is listed once.
    QStringList paths = readStrings(mediaKeysSchema, listKey).value_or(customPaths);
    if (paths.contains(entryPath))
        return true;
    paths << entryPath;
    // Setting the key replaces the whole array, so it must carry everyone else's paths too. This
    // is why a failed second read falls back to customPaths and not to an empty list, which would
    // drop the user's other shortcuts.
    return run(set(mediaKeysSchema, listKey, quoteList(paths))).has_value();
}
