/*
 * Turns the argument list into a SnapshotArguments or an error message. It creates no application
 * object, so main can call it first and use the scale to set up Qt. One pass from left to right
 * handles plain switches and options that take a value, and the first problem ends it. The error
 * string is written only on failure, and a repeated option replaces its earlier value.
 */
#include "SnapshotArguments.h"

using namespace Qt::StringLiterals;

std::optional<SnapshotArguments> SnapshotArguments::parse(const QStringList &arguments, QString *error) {
    const auto fail = [error](const QString &message) -> std::optional<SnapshotArguments> {
        *error = message;
        return std::nullopt;
    };
    if (arguments.isEmpty())
        return fail(
            u"usage: burrowly-snapshot panel [--window] [--item ID] [--all] [--appearance light|dark] "
            u"[--scale N] [--no-hotkey] --out FILE.png [--tree FILE.json]"_s);
    if (arguments.first() != u"panel"_s)
        return fail(u"unknown subject \"%1\" (only \"panel\")"_s.arg(arguments.first()));

    SnapshotArguments args;
    bool haveOut = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // Moves the loop's own i, so the value is not read again as an option: with --scale at i =
        // 1, it returns the word at 2 and the loop resumes at 3. The next word is taken even if it
        // starts with dashes, so "--item --all" sets the item ID to "--all".
        const auto value = [&]() -> std::optional<QString> {
            if (i + 1 >= arguments.size())
                return std::nullopt;
            return arguments.at(++i);
        };
        if (arg == u"--window"_s) {
            args.window = true;
        } else if (arg == u"--no-hotkey"_s) {
            args.hotKeyInactive = true;
        } else if (arg == u"--all"_s) {
            args.showAll = true;
        } else if (arg == u"--item"_s || arg == u"--appearance"_s || arg == u"--scale"_s ||
                   arg == u"--out"_s || arg == u"--tree"_s) {
            const std::optional<QString> v = value();
            if (!v || v->isEmpty())
                return fail(u"%1 needs a value"_s.arg(arg));
            if (arg == u"--item"_s) {
                args.itemId = *v;
            } else if (arg == u"--appearance"_s) {
                if (*v != u"light"_s && *v != u"dark"_s)
                    return fail(u"--appearance takes light or dark, not \"%1\""_s.arg(*v));
                args.appearance = *v;
            } else if (arg == u"--scale"_s) {
                bool ok = false;
                const double scale = v->toDouble(&ok);
                if (!ok || !(scale >= 1.0 && scale <= 4.0))
                    return fail(u"--scale takes a number from 1 to 4, not \"%1\""_s.arg(*v));
                args.scale = scale;
            } else if (arg == u"--out"_s) {
                args.outPath = *v;
                haveOut = true;
            } else {
                args.treePath = *v;
            }
        } else {
            return fail(u"unexpected argument \"%1\""_s.arg(arg));
        }
    }
    // Can only be judged after the whole pass, as options come in any order. Empty values were
    // refused above, so haveOut also means outPath is not empty.
    if (!haveOut)
        return fail(u"--out FILE.png is required"_s);
    return args;
}
