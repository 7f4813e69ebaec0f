#pragma once

// A temporary home for the interface tests: HOME and XDG_CONFIG_HOME point into it, the
// daemon's state lives under it, and a store built afterwards reads it and keeps its
// preferences in it.

#include "StoreFixtures.h"
#include "TestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

class StateHome {
public:
    StateHome() {
        tree.home = m_dir.path();
        m_env.push_back(std::make_unique<ScopedEnv>("HOME", m_dir.path().toUtf8()));
        m_env.push_back(
            std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_dir.filePath(QStringLiteral("xdg")).toUtf8()));
        m_env.push_back(std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt));
        tree.makeItemsDir();
    }

    bool isValid() const { return m_dir.isValid(); }
    QString preferencesPath() const {
        return m_dir.filePath(QStringLiteral("xdg/burrowly-channel/companion.conf"));
    }

    static QString minutesAgo(int minutes) {
        return QDateTime::currentDateTimeUtc().addSecs(-60 * minutes).toString(Qt::ISODateWithMs);
    }

    // `count` items of one status, ids prefixed with the status.
    bool writeItems(int count, const QString &status = QStringLiteral("new")) const {
        for (int i = 0; i < count; ++i) {
            const QString id = status + QStringLiteral("-%1").arg(i, 3, 10, QLatin1Char('0'));
            if (!tree.writeItem(storefixtures::item(id, minutesAgo(i + 1), status)))
                return false;
        }
        return true;
    }
    bool writeItem(const QJsonObject &object) const { return tree.writeItem(object); }
    void clearItems() const {
        QDir dir(tree.itemsDir());
        for (const QString &name : dir.entryList(QDir::Files))
            dir.remove(name);
    }

    // A daemon that is this test process (alive), with one space connected or none.
    bool writeStatus(bool spaceConnected, const QString &spaceName = QStringLiteral("产品组")) const {
        const QJsonObject spaces{
            {QStringLiteral("space-1"), storefixtures::space(spaceName, spaceConnected)}};
        return testsupport::writeFileAtomically(
            tree.statusPath(), storefixtures::bytes(storefixtures::status(QCoreApplication::applicationPid(),
                                                                          minutesAgo(0), spaces)));
    }
    void removeStatus() const { QFile::remove(tree.statusPath()); }

    storefixtures::StateTree tree;

private:
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
};
