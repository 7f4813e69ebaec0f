#pragma once

#include "store/CLICommandResult.h"
#include "store/CLIRunner.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The user's actions on items, each one run of the daemon's command-line program. While a
// dispatch or a reply runs, its id is in dispatchingIds or replyingIds; both are sets, so a
// second run for the same id adds nothing and the first completion removes the id.
class ItemActions : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const CLICommandResult &)>;

    ItemActions(const CLIRunner &runner, QString configPath, QObject *parent = nullptr);

    const QSet<QString> &dispatchingIds() const { return m_dispatchingIds; }
    const QSet<QString> &replyingIds() const { return m_replyingIds; }

    // Each completion runs after the id has left its set, and only while this object lives.
    void dispatch(const QString &id, const std::optional<QString> &note, Completion completion);
    void reply(const QString &id, const QString &text, bool mention, Completion completion);
    // Completes even when this object is gone: a click handler dismisses through a
    // short-lived store and still wants to hear the outcome.
    void dismiss(const QString &id, Completion completion);

    // The argument vectors, without the script path that the runner puts in front.
    static QStringList dispatchArguments(const QString &id, const QString &configPath,
                                         const std::optional<QString> &note);
    static QStringList replyArguments(const QString &id, const QString &text, bool mention,
                                      const QString &configPath);
    static QStringList dismissArguments(const QString &id);

Q_SIGNALS:
    // An id entered dispatchingIds or replyingIds.
    void runStarted();

private:
    void runTracked(QSet<QString> ItemActions::*ids, const QString &id, const QStringList &args,
                    Completion completion);

    const CLIRunner &m_runner;
    const QString m_configPath;
    QSet<QString> m_dispatchingIds;
    QSet<QString> m_replyingIds;
};
