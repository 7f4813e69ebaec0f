#include "store/InboxStoreBridge.h"

#include "model/HttpUrl.h"
#include "platform/Workspace.h"
#include "store/DirectoryWatch.h"
#include "store/InboxItemLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

QByteArray readWholeFile(const QString &path, bool *ok) {
    QFile file(path);
    *ok = false;
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    *ok = file.error() == QFileDevice::NoError;
    return bytes;
}

template <typename Record> std::optional<Record> readRecord(const QString &path) {
    bool ok = false;
    const QByteArray bytes = readWholeFile(path, &ok);
    if (!ok)
        return std::nullopt;
    return Record::fromJsonBytes(bytes);
}

std::optional<QString> webAppUrlOf(const std::optional<ChannelConfigLite> &config) {
    return config ? config->webAppUrl : std::nullopt;
}

} // namespace

InboxStoreBridge::InboxStoreBridge(Workspace *workspace, QObject *parent)
    : QObject(parent)
    , m_paths(StorePaths::fromEnvironment(QProcessEnvironment::systemEnvironment()))
    , m_lastUpdatedAt(QDateTime::currentDateTime())
    , m_cli(m_paths.homeDir)
    , m_preferencesPath(
          StorePaths::join(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                           u"burrowly-channel/companion.conf"_s))
    , m_workspace(workspace) {}

InboxStoreBridge::~InboxStoreBridge() {
    stopWatching();
}

void InboxStoreBridge::refresh(bool onlyNotifyIfChanged) {
    QList<InboxItem> items = InboxItemLoader::load(m_paths.inboxItemsDir);
    std::optional<DaemonHealthStatus> health = readRecord<DaemonHealthStatus>(m_paths.statusPath);
    std::optional<ChannelConfigLite> config = readRecord<ChannelConfigLite>(m_paths.configPath);

    // Only what a view shows counts: the configuration's spaces alone change nothing.
    const bool changed =
        items != m_items || health != m_health || webAppUrlOf(config) != webAppUrlOf(m_config);

    m_items = std::move(items);
    m_health = std::move(health);
    m_config = std::move(config);
    m_lastUpdatedAt = QDateTime::currentDateTime();

    if (!onlyNotifyIfChanged || changed)
        notifyObservers();
}

std::optional<InboxItem> InboxStoreBridge::itemWithId(const QString &id) const {
    for (const InboxItem &item : m_items) {
        if (item.id.startsWith(id))
            return item;
    }
    return std::nullopt;
}

QList<InboxItem> InboxStoreBridge::openItems() const {
    QList<InboxItem> open;
    for (const InboxItem &item : m_items) {
        if (isOpen(item.status))
            open.append(item);
    }
    return open;
}

PetMood InboxStoreBridge::petMood() const {
    return derivePetMood(m_items, m_dispatchingIds, m_health);
}

QUuid InboxStoreBridge::addObserver(Observer observer) {
    const QUuid token = QUuid::createUuid();
    m_observers.insert(token, std::move(observer));
    return token;
}

void InboxStoreBridge::removeObserver(const QUuid &token) {
    m_observers.remove(token);
}

void InboxStoreBridge::notifyObservers() {
    if (QThread::currentThread() != thread()) {
        // The observer map belongs to the main thread, so the snapshot is taken there too.
        QMetaObject::invokeMethod(this, &InboxStoreBridge::notifyObservers, Qt::QueuedConnection);
        return;
    }
    // Observers may add or remove observers (or drop a view) while being called.
    const QList<Observer> snapshot = m_observers.values();
    for (const Observer &observer : snapshot)
        observer();
}

void InboxStoreBridge::startWatching() {
    refresh(false);
    setupDirectoryWatchers();
    if (m_pollTimer) {
        m_pollTimer->stop();
        m_pollTimer->deleteLater();
    }
    m_pollTimer = new QTimer(this);
    m_pollTimer->setInterval(pollIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, &InboxStoreBridge::pollTick);
    m_pollTimer->start();
}

void InboxStoreBridge::pollTick() {
    if (!m_itemsWatchSource)
        setupDirectoryWatchers();
    refresh(true);
}

void InboxStoreBridge::setupDirectoryWatchers() {
    if (!m_stateWatchSource) {
        auto *watch = new DirectoryWatch(this);
        if (watch->open(m_paths.stateDir)) {
            m_stateWatchFD = watch->descriptor();
            connect(watch, &DirectoryWatch::changed, this, [this] { refresh(false); });
            m_stateWatchSource = watch;
        } else {
            delete watch;
        }
    }
    if (!m_itemsWatchSource) {
        auto *watch = new DirectoryWatch(this);
        if (watch->open(m_paths.inboxItemsDir)) {
            m_itemsWatchFD = watch->descriptor();
            connect(watch, &DirectoryWatch::changed, this, [this] { refresh(false); });
            m_itemsWatchSource = watch;
        } else {
            delete watch;
        }
    }
}

void InboxStoreBridge::stopWatching() {
    // Deferred deletes: this may run inside the timer's or a watch's own handler.
    if (m_pollTimer) {
        m_pollTimer->stop();
        m_pollTimer->deleteLater();
        m_pollTimer = nullptr;
    }
    for (DirectoryWatch **source : {&m_itemsWatchSource, &m_stateWatchSource}) {
        if (*source) {
            (*source)->cancel();
            (*source)->disconnect(this);
            (*source)->deleteLater();
            *source = nullptr;
        }
    }
}

void InboxStoreBridge::runCli(const QStringList &args, const std::optional<QByteArray> &input,
                              CliRunner::Completion completion) {
    m_cli.run(args, input, std::move(completion));
}

void InboxStoreBridge::dispatchItem(const QString &id, const std::optional<QString> &note,
                                    Completion completion) {
    m_dispatchingIds.insert(id);
    notifyObservers();
    QStringList args = {u"inbox"_s, u"dispatch"_s, id, u"--config"_s, m_paths.configPath};
    if (note) {
        const QString trimmed = note->trimmed();
        if (!trimmed.isEmpty())
            args << u"--note"_s << trimmed;
    }
    runCli(args, std::nullopt, [self = QPointer(this), id, completion](const CLICommandResult &result) {
        if (!self)
            return;
        self->m_dispatchingIds.remove(id);
        self->refresh(false);
        if (completion)
            completion(result);
    });
}

void InboxStoreBridge::replyItem(const QString &id, const QString &text, bool mention,
                                 Completion completion) {
    m_replyingIds.insert(id);
    notifyObservers();
    QStringList args = {u"inbox"_s,    u"reply"_s,        id, u"--yes"_s, u"--text"_s, text,
                        u"--config"_s, m_paths.configPath};
    if (!mention)
        args << u"--no-mention"_s;
    runCli(args, std::nullopt, [self = QPointer(this), id, completion](const CLICommandResult &result) {
        if (!self)
            return;
        self->m_replyingIds.remove(id);
        self->refresh(false);
        if (completion)
            completion(result);
    });
}

void InboxStoreBridge::dismissItem(const QString &id, Completion completion) {
    runCli({u"inbox"_s, u"dismiss"_s, id}, std::nullopt,
           [self = QPointer(this), completion](const CLICommandResult &result) {
               if (self)
                   self->refresh(false);
               // The click handler dismisses through a short-lived store and still wants to
               // hear the outcome.
               if (completion)
                   completion(result);
           });
}

void InboxStoreBridge::sendTestNotification(Completion completion) {
    runCli({u"test-notify"_s, u"--config"_s, m_paths.configPath}, std::nullopt, std::move(completion));
}

void InboxStoreBridge::restartDaemon(Completion completion) {
    runCli({u"restart"_s}, std::nullopt, std::move(completion));
}

void InboxStoreBridge::loadDraftSettings(Completion completion) {
    runCli({u"agent-settings"_s, u"show"_s, u"--config"_s, m_paths.configPath}, std::nullopt,
           std::move(completion));
}

void InboxStoreBridge::saveDraftSettings(const DraftSettingsUpdate &update, Completion completion) {
    runCli({u"agent-settings"_s, u"save"_s, u"--config"_s, m_paths.configPath}, update.toJson(),
           std::move(completion));
}

void InboxStoreBridge::openDraftSettings() {
    if (m_draftSettingsPresenter)
        m_draftSettingsPresenter();
}

bool InboxStoreBridge::readPreference(const QString &key) const {
    // A fresh reader each time sees what another instance of the companion wrote.
    const QSettings settings(m_preferencesPath, QSettings::IniFormat);
    return settings.value(key, false).toBool();
}

void InboxStoreBridge::writePreference(const QString &key, bool value) {
    {
        QSettings settings(m_preferencesPath, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    notifyObservers();
}

bool InboxStoreBridge::showDesktopPet() const {
    return readPreference(showDesktopPetDefaultsKey);
}

void InboxStoreBridge::setShowDesktopPet(bool show) {
    writePreference(showDesktopPetDefaultsKey, show);
}

bool InboxStoreBridge::showDockIcon() const {
    return readPreference(showDockIconDefaultsKey);
}

void InboxStoreBridge::setShowDockIcon(bool show) {
    writePreference(showDockIconDefaultsKey, show);
}

QString InboxStoreBridge::webAppUrl() const {
    const std::optional<QString> configured = webAppUrlOf(m_config);
    return configured && !configured->isEmpty() ? *configured : defaultWebAppUrl;
}

void InboxStoreBridge::openUrl(const QString &text) {
    const std::optional<QUrl> url = isAllowedHttpUrl(text);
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
    const QString target = path ? *path : StorePaths::join(m_paths.logDir, u"daemon.log"_s);
    const QFileInfo info(target);
    if (!target.isEmpty() && info.exists()) {
        if (info.isDir())
            m_workspace->openDirectory(target);
        else
            m_workspace->openFile(target);
        return;
    }
    if (QFileInfo(m_paths.logDir).isDir())
        m_workspace->openDirectory(m_paths.logDir);
}
