/*
 * Decides the launch mode by testing flags in a fixed order, so precedence comes from the code and
 * not from the position on the command line. Values are picked up only for the mode that wins.
 */
#include "app/core/LaunchMode.h"

using namespace Qt::StringLiterals;

LaunchMode parseArgs(const QStringList &arguments) {
    const auto has = [&](const QString &flag) { return arguments.contains(flag); };
    // The argument right after the first occurrence of flag, taken verbatim.
    const auto valueAfter = [&](const QString &flag) -> std::optional<QString> {
        // A flag that stands last has no value and gives nullopt, as an absent one does.
        const qsizetype index = arguments.indexOf(flag);
        if (index < 0 || index + 1 >= arguments.size())
            return std::nullopt;
        return arguments.at(index + 1);
    };

    // The first match wins: `--ui --open --item 7` becomes openControl with item 7, because --open
    // is tested before --ui.
    if (has(u"--daemon"_s))
        return {LaunchMode::daemon{}};
    if (has(u"--open"_s))
        return {
            LaunchMode::openControl{valueAfter(u"--item"_s), has(u"--toggle-pet"_s), has(u"--show-dock"_s)}};
    if (has(u"--toggle-inbox"_s))
        return {LaunchMode::openControl{std::nullopt, false, false, true}};
    if (has(u"--ui"_s))
        return {LaunchMode::standaloneUI{has(u"--open-on-launch"_s), valueAfter(u"--item"_s),
                                         has(u"--toggle-pet"_s), has(u"--show-dock"_s)}};
    if (has(u"--status"_s))
        return {LaunchMode::statusOnly{}};
    if (has(u"--notify"_s)) {
        const NotificationRequestFields fields{valueAfter(u"--id"_s),       valueAfter(u"--title"_s),
                                               valueAfter(u"--subtitle"_s), valueAfter(u"--body"_s),
                                               valueAfter(u"--url"_s),      valueAfter(u"--thread-id"_s),
                                               valueAfter(u"--sound"_s),    valueAfter(u"--inbox-item-id"_s)};
        // Absent values go in as nullopt, which keeps them distinct from values given as empty
        // text.
        return {fields.request()};
    }
    return {LaunchMode::clickHandlerOnly{}};
}
