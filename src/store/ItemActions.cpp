/*
 * Builds the argument lists for item commands and runs them. Dispatch and reply share
 * runTracked(), which records the id, announces the start, runs the command and removes the id
 * before passing on the result; dismiss goes to the runner untracked.
 */
#include "store/ItemActions.h"

#include <QPointer>

using namespace Qt::StringLiterals;

// Keeps a reference to the runner, not a copy, so the runner must outlive the calls made here.
ItemActions::ItemActions(const CLIRunner &runner, QString configPath, QObject *parent)
    : QObject(parent)
    , m_runner(runner)
    , m_configPath(std::move(configPath)) {}

QStringList ItemActions::dispatchArguments(const QString &id, const QString &configPath,
                                           const std::optional<QString> &note) {
    QStringList args = {u"inbox"_s, u"dispatch"_s, id, u"--config"_s, configPath};
    // A note of only white space counts as none: "  hi " adds --note hi, while "  " adds neither
    // flag nor value.
    const QString trimmed = note.value_or(QString()).trimmed();
    if (!trimmed.isEmpty())
        args << u"--note"_s << trimmed;
    return args;
}

QStringList ItemActions::replyArguments(const QString &id, const QString &text, bool mention,
                                        const QString &configPath) {
    QStringList args = {u"inbox"_s, u"reply"_s, id, u"--yes"_s, u"--text"_s, text, u"--config"_s, configPath};
    if (!mention)
        args << u"--no-mention"_s;
    return args;
}

QStringList ItemActions::dismissArguments(const QString &id) {
    return {u"inbox"_s, u"dismiss"_s, id};
}

void ItemActions::dispatch(const QString &id, const std::optional<QString> &note, Completion completion) {
    runTracked(&ItemActions::m_dispatchingIds, id, dispatchArguments(id, m_configPath, note),
               std::move(completion));
}

void ItemActions::reply(const QString &id, const QString &text, bool mention, Completion completion) {
    runTracked(&ItemActions::m_replyingIds, id, replyArguments(id, text, mention, m_configPath),
               std::move(completion));
}

void ItemActions::dismiss(const QString &id, Completion completion) {
    // The completion is passed on unwrapped, so it does not depend on this object's lifetime.
    m_runner.run(dismissArguments(id), std::nullopt, std::move(completion));
}

// The member pointer selects the set, and can be applied again in the callback through the guarded
// pointer.
void ItemActions::runTracked(QSet<QString> ItemActions::*ids, const QString &id, const QStringList &args,
                             Completion completion) {
    (this->*ids).insert(id);
    // Emitted after the insertion, so listeners already find the id in its set.
    Q_EMIT runStarted();
    m_runner.run(
        args, std::nullopt,
        [self = QPointer(this), ids, id, completion = std::move(completion)](const CLICommandResult &result) {
            if (!self)
                return;
            ((*self).*ids).remove(id);
            if (completion)
                completion(result);
        });
}
