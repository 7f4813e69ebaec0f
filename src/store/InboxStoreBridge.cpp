/*
 * Keeps the items, health and configuration last read from disk and emits changed() when views
 * should look again. Watch events, poll ticks and finished dispatch, reply or dismiss commands
 * lead to reload(), which reads the files, compares them with the old state, stores them, probes
 * the pids and derives the mood before it notifies. Questions about items and health are answered
 * from that stored state, without touching disk or processes. Item commands go through
 * ItemActions, the others straight to the command-line runner.
 */
#include "store/InboxStoreBridge.h"

#include "model/HttpUrl.h"
#include "platform/FileAccess.h"
#include "platform/ProcessProbe.h"
#include "platform/Workspace.h"
#include "store/Preferences.h"
#include "store/StoreWatcher.h"

#include <QFileInfo>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be read and one that does not decode both give nullopt, so callers see a
// single "no record" case.
template <typename Record> std::optional<Record> readRecord(const QString &path) {
    const std::optional<FileContents> contents = readRegularFile(path, InboxItemLoader::maxFileBytes);
    if (!contents)
        return std::nullopt;
    return Record::fromJsonBytes(contents->bytes);
}

// No configuration and a configuration without a URL give the same nullopt, so reload() sees no
// change when such a file appears or goes.
std::optional<QString> webAppUrlOf(const std::optional<ChannelConfigLite> &config) {
    return config ? config->webAppUrl : std::nullopt;
}

} // namespace

InboxStoreBridge::InboxStoreBridge(Workspace *workspace, QObject *parent)
    : InboxStoreBridge(workspace, Preferences::defaultFilePath(), parent) {}

// The initialisers of m_cli, m_watcher and m_actions read m_paths, so it has to stay declared
// before them in the class.
InboxStoreBridge::InboxStoreBridge(Workspace *workspace, const QString &preferencesFile, QObject *parent)
    : QObject(parent)
    , m_paths(StorePaths::fromEnvironment(QProcessEnvironment::systemEnvironment()))
    , m_lastUpdatedAt(QDateTime::currentDateTime())
    , m_cli(m_paths.homeDir)
    , m_workspace(workspace)
    , m_preferences(new Preferences(preferencesFile, this))
    , m_watcher(new StoreWatcher(m_paths.stateDir, m_paths.inboxItemsDir, this))
    , m_actions(new ItemActions(m_cli, m_paths.configPath, this)) {
    // Only the display preferences change what views show; window positions do not.
    connect(m_preferences, &Preferences::changed, this, [this](const QString &key) {
        if (key == showDesktopPetDefaultsKey || key == showDockIconDefaultsKey)
            notifyObservers();
    });
    // An event names entries created, removed or renamed, never a rewrite in place (the
    // poll's business), so the items directory is listed by name only.
    connect(m_watcher, &StoreWatcher::directoryChanged, this,
            [this] { reload(Notify::always, ListDetail::namesOnly); });
    // The poll lists full stamps and so finds files rewritten in place; notifying only on change
    // spares the views a redraw on idle ticks.
    connect(m_watcher, &StoreWatcher::pollDue, this, [this] { refresh(Notify::onlyIfChanged); });
    // The id is already in its set when this arrives, so the mood is derived anew before views are
    // told to read it.
    connect(m_actions, &ItemActions::runStarted, this, [this] {
        updateMood();
        notifyObservers();
    });
}

// The watcher is a child object, deleted only in QObject's destructor after the members here are
// gone, so it is stopped while they still exist.
InboxStoreBridge::~InboxStoreBridge() {
    stopWatching();
}

void InboxStoreBridge::refresh(Notify notify) {
    reload(notify, ListDetail::stamps);
}

void InboxStoreBridge::reload(Notify notify, ListDetail itemsDetail) {
    const bool itemsChanged = m_itemLoader.reload(m_paths.inboxItemsDir, itemsDetail);
    // Both records go into locals first, because the comparison below still needs the previous
    // ones in the members.
    std::optional<DaemonHealthStatus> health = readRecord<DaemonHealthStatus>(m_paths.statusPath);
    std::optional<ChannelConfigLite> config = readRecord<ChannelConfigLite>(m_paths.configPath);

    // Only what a view shows counts: the configuration's spaces alone change nothing.
    const bool changed = itemsChanged || health != m_health || webAppUrlOf(config) != webAppUrlOf(m_config);

    m_items = m_itemLoader.items();
    m_health = std::move(health);
    m_config = std::move(config);
    // Moves on every reload, even one that finds no change and emits nothing.
    m_lastUpdatedAt = QDateTime::currentDateTime();
    // Probing comes before the mood, which reads the pids found here, and both come before the
    // signal, so receivers see one consistent state.
    probeProcesses();
    updateMood();

    if (notify == Notify::always || changed)
        notifyObservers();
}

// One probe per pid and refresh: views then ask as often as they draw.
void InboxStoreBridge::probeProcesses() {
    // Starting from an empty set lets the pid of a process that has ended drop out.
    m_runningPids.clear();
    const auto probe = [this](qint64 pid) {
        if (isProcessRunning(pid))
            m_runningPids.insert(pid);
    };
    for (const InboxItem &item : std::as_const(m_items))
        if (const std::optional<qint64> pid = item.agentRunPid())
            probe(*pid);
    if (m_health && m_health->pid > 0)
        probe(m_health->pid);
}

void InboxStoreBridge::updateMood() {
    m_petMood = derivePetMood(m_items, dispatchingIds(), m_health, probedLiveness());
}

// The returned function looks into m_runningPids at the time of the call and holds a bare this, so
// it must not outlive the store. A pid that was not probed counts as not running.
IsProcessRunning InboxStoreBridge::probedLiveness() const {
    return [this](qint64 pid) { return m_runningPids.contains(pid); };
}

bool InboxStoreBridge::isAgentRunAlive(const InboxItem &item) const {
    const std::optional<qint64> pid = item.agentRunPid();
    return pid && m_runningPids.contains(*pid);
}

// The set covers the time the command itself runs; the pid look-up covers an agent run still alive
// after the id has left the set.
bool InboxStoreBridge::isDispatching(const InboxItem &item) const {
    return dispatchingIds().contains(item.id) || isAgentRunAlive(item);
}

InboxStatus InboxStoreBridge::displayStatus(const InboxItem &item) const {
    return isDispatching(item) ? InboxStatus::dispatched : item.status;
}

bool InboxStoreBridge::isDaemonProcessAlive() const {
    return m_health && m_health->isProcessAlive(probedLiveness());
}

bool InboxStoreBridge::isAnySpaceConnected() const {
    return m_health && m_health->isAnySpaceConnected(probedLiveness());
}

std::optional<InboxItem> InboxStoreBridge::itemWithId(const QString &id) const {
    for (const InboxItem &item : m_items) {
        // Items are listed newest first, so a prefix shared by several ids yields the newest of
        // them, and an empty text yields the first item.
        if (item.id.startsWith(id))
            return item;
    }
    return std::nullopt;
}

// Judges the stored status, not displayStatus(), and keeps the list's order.
QList<InboxItem> InboxStoreBridge::openItems() const {
    QList<InboxItem> open;
    for (const InboxItem &item : m_items) {
        if (isOpen(item.status))
            open.append(item);
    }
    return open;
}

void InboxStoreBridge::notifyObservers() {
    Q_EMIT changed();
}

// Refreshing first gives views a full state before the first event or poll tick.
void InboxStoreBridge::startWatching() {
    refresh();
    m_watcher->start();
}

void InboxStoreBridge::stopWatching() {
    m_watcher->stop();
}

void InboxStoreBridge::dispatchItem(const QString &id, const std::optional<QString> &note,
                                    Completion completion) {
    // ItemActions removes the id before calling back, so this refresh derives the mood without it,
    // and the caller's completion then reads fresh state. A bare this is enough: ItemActions is a
    // child of this store and drops the callback once it is gone itself.
    m_actions->dispatch(id, note, [this, completion](const CLICommandResult &result) {
        refresh();
        if (completion)
            completion(result);
    });
}

void InboxStoreBridge::replyItem(const QString &id, const QString &text, bool mention,
                                 Completion completion) {
    m_actions->reply(id, text, mention, [this, completion](const CLICommandResult &result) {
        refresh();
        if (completion)
            completion(result);
    });
}

void InboxStoreBridge::dismissItem(const QString &id, Completion completion) {
    // Unlike dispatch and reply, a dismissal reports back even after the store is gone, hence the
    // guarded pointer: the refresh is skipped then, but the caller still hears the result.
    m_actions->dismiss(id, [self = QPointer(this), completion](const CLICommandResult &result) {
        if (self)
            self->refresh();
        if (completion)
            completion(result);
    });
}

void InboxStoreBridge::sendTestNotification(Completion completion) {
    // Bypasses ItemActions, as do the three commands below: no id is tracked and no refresh
    // follows.
    m_cli.run({u"test-notify"_s, u"--config"_s, m_paths.configPath}, std::nullopt, std::move(completion));
}

void InboxStoreBridge::restartDaemon(Completion completion) {
    m_cli.run({u"restart"_s}, std::nullopt, std::move(completion));
}

void InboxStoreBridge::loadDraftSettings(Completion completion) {
    m_cli.run({u"agent-settings"_s, u"show"_s, u"--config"_s, m_paths.configPath}, std::nullopt,
              std::move(completion));
}

void InboxStoreBridge::saveDraftSettings(const DraftSettingsUpdate &update, Completion completion) {
    // The settings, key included, travel as the run's input; the argument list holds only the
    // command words and the configuration path.
    m_cli.run({u"agent-settings"_s, u"save"_s, u"--config"_s, m_paths.configPath}, update.toJson(),
              std::move(completion));
}

void InboxStoreBridge::openDraftSettings() {
    // Does nothing until a presenter is installed.
    if (m_draftSettingsPresenter)
        m_draftSettingsPresenter();
}

const QString &InboxStoreBridge::preferencesFilePath() const {
    return m_preferences->filePath();
}

bool InboxStoreBridge::showDesktopPet() const {
    return m_preferences->boolValue(showDesktopPetDefaultsKey);
}

void InboxStoreBridge::setShowDesktopPet(bool show) {
    // No notification is needed here, since the constructor forwards Preferences::changed for this
    // key.
    m_preferences->setValue(showDesktopPetDefaultsKey, show);
}

bool InboxStoreBridge::showDockIcon() const {
    return m_preferences->boolValue(showDockIconDefaultsKey);
}

void InboxStoreBridge::setShowDockIcon(bool show) {
    m_preferences->setValue(showDockIconDefaultsKey, show);
}

void InboxStoreBridge::setHotKeyActive(bool active) {
    // The flag starts out true, so a first call with true emits nothing while one with false does.
    if (m_hotKeyActive == active)
        return;
    m_hotKeyActive = active;
    notifyObservers();
}

QString InboxStoreBridge::webAppUrl() const {
    const std::optional<QString> configured = webAppUrlOf(m_config);
    return configured && !configured->isEmpty() ? *configured : defaultWebAppUrl;
}

void InboxStoreBridge::openUrl(const QString &text) {
    const std::optional<QUrl> url = isAllowedHttpUrl(text);
    // Text that isAllowedHttpUrl() turns down is dropped silently, as is any request without a
    // workspace.
    if (!url || !m_workspace)
        return;
    m_workspace->openUrl(*url, true);
}

void InboxStoreBridge::openNotificationSettings() {
    if (m_workspace)
        m_workspace->openNotificationSettings();
}

void InboxStoreBridge::openLogFile(const std::optional<QString> &path) {
    if (!m_workspace)
        return;
    // Only an absent path selects daemon.log; a path that is given but empty or missing on disk
    // leads to the log directory below.
    const QString target = path ? *path : StorePaths::join(m_paths.logDir, u"daemon.log"_s);
    const QFileInfo info(target);
    if (!target.isEmpty() && info.exists()) {
        if (info.isDir())
            m_workspace->openDirectory(target);
        else
            m_workspace->openFile(target);
        return;
    }
    // Last resort when the target does not exist; without a log directory nothing opens.
    if (QFileInfo(m_paths.logDir).isDir())
        m_workspace->openDirectory(m_paths.logDir);
}
