/*
 * Turns an environment into the store's file locations. Each path is built on the one before it,
 * so the home directory decides them all except an overridden config path. The joining and
 * trimming helpers are plain string work: they do not look at the disk or resolve "..".
 */
#include "store/StorePaths.h"

#include "platform/UserAccount.h"

#include <QDir>

using namespace Qt::StringLiterals;

namespace {

QString trimTrailingSlashes(QString path) {
    // The size check keeps the root whole: "///" becomes "/", not an empty string.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

StorePaths StorePaths::fromEnvironment(const QProcessEnvironment &environment) {
    StorePaths paths;
    paths.homeDir = environment.contains(u"HOME"_s) ? environment.value(u"HOME"_s) : accountHomeDirectory();
    paths.stateDir = join(paths.homeDir, u".local/state/burrowly-channel"_s);
    paths.inboxItemsDir = join(paths.stateDir, u"inbox/items"_s);
    paths.statusPath = join(paths.stateDir, u"status.json"_s);
    paths.logDir = join(paths.stateDir, u"logs"_s);
    const QString configOverride = environment.value(u"BURROWLY_CONFIG_PATH"_s);
    // An empty override counts as unset; any other is used verbatim, not joined to the home
    // directory.
    paths.configPath = configOverride.isEmpty()
                           ? join(paths.homeDir, u".config/burrowly-channel/config.json"_s)
                           : configOverride;
    return paths;
}

QString StorePaths::join(const QString &base, const QString &component) {
    QString tail = component;
    while (tail.startsWith(u'/'))
        tail.remove(0, 1);
    if (base.isEmpty())
        return tail;
    QString head = trimTrailingSlashes(base);
    if (tail.isEmpty())
        return head;
    // Only the root still ends in a slash here: "/" and "a" give "/a", "/x//" and "/a" give
    // "/x/a".
    return head.endsWith(u'/') ? head + tail : head + u'/' + tail;
}

QString StorePaths::removingLastComponent(const QString &path) {
    const QString trimmed = trimTrailingSlashes(path);
    if (trimmed == u"/")
        return trimmed;
    const qsizetype slash = trimmed.lastIndexOf(u'/');
    if (slash < 0)
        return {};
    if (slash == 0)
        return u"/"_s;
    // Trimmed again for doubled slashes: "/a//b" is cut to "/a/" and must become "/a".
    return trimTrailingSlashes(trimmed.left(slash));
}
