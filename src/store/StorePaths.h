#pragma once

#include <QProcessEnvironment>
#include <QString>

// Where the daemon keeps its state, resolved once from the environment.
struct StorePaths {
    QString homeDir;
    QString stateDir;
    QString inboxItemsDir;
    QString statusPath;
    QString logDir;
    QString configPath;

    bool operator==(const StorePaths &) const = default;

    // HOME is taken as it stands when set, even when empty (every path is then relative to
    // the working directory); only an unset HOME falls back to the account's home.
    static StorePaths fromEnvironment(const QProcessEnvironment &environment);

    // Joins with exactly one "/" between the parts; an empty base leaves the component
    // relative, as the daemon's own path handling does.
    static QString join(const QString &base, const QString &component);
    // Drops the last component: "/a/b/" -> "/a", "/a" -> "/", "name" -> "".
    static QString removingLastComponent(const QString &path);
};
