#pragma once

#include "model/ChannelConfigLite.h"
#include "model/DaemonHealthStatus.h"
#include "model/InboxItem.h"
#include "model/PetMood.h"
#include "store/CLICommandResult.h"
#include "store/CliRunner.h"
#include "store/DraftSettingsUpdate.h"
#include "store/StorePaths.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

class DirectoryWatch;
class QTimer;
class Workspace;

// The companion's one view of the daemon: its items, health and configuration as last
// read from disk, the commands in flight, the display preferences, and every action,
// each run through the daemon's command-line program. All state lives on the main
// thread; observers are told about every change and read what they need from here.
class InboxStoreBridge : public QObject {
    Q_OBJECT

public:
    using Observer = std::function<void()>;
    using Completion = std::function<void(const CLICommandResult &)>;
    using DraftSettingsPresenter = std::function<void()>;

    static inline const QString showDesktopPetDefaultsKey = QStringLiteral("burrowly.showDesktopPet");
    static inline const QString showDockIconDefaultsKey = QStringLiteral("burrowly.showDockIcon");
    // The hosted web app, used whenever config.json names no webAppUrl of its own (an
    // absent or empty value); deployments point the companion elsewhere through that file.
    static inline const QString defaultWebAppUrl = QStringLiteral("https://app.burrowly.example");
    static constexpr int pollIntervalMs = 2500;

    // Resolves the paths from the environment; reads nothing and starts nothing. The
    // workspace, when given, must outlive the store.
    explicit InboxStoreBridge(Workspace *workspace = nullptr, QObject *parent = nullptr);
    ~InboxStoreBridge() override;

    const QString &homeDir() const { return m_paths.homeDir; }
    const QString &stateDir() const { return m_paths.stateDir; }
    const QString &inboxItemsDir() const { return m_paths.inboxItemsDir; }
    const QString &statusPath() const { return m_paths.statusPath; }
    const QString &logDir() const { return m_paths.logDir; }
    const QString &configPath() const { return m_paths.configPath; }

    const QList<InboxItem> &items() const { return m_items; }
    const std::optional<DaemonHealthStatus> &health() const { return m_health; }
    const std::optional<ChannelConfigLite> &config() const { return m_config; }
    QDateTime lastUpdatedAt() const { return m_lastUpdatedAt; }
    const QSet<QString> &dispatchingIds() const { return m_dispatchingIds; }
    const QSet<QString> &replyingIds() const { return m_replyingIds; }

    // Reloads items, status and configuration, then tells the observers: always, or
    // only when something they show changed.
    void refresh(bool onlyNotifyIfChanged = false);
    // First item, in list order, whose id equals or starts with the text.
    std::optional<InboxItem> itemWithId(const QString &id) const;
    QList<InboxItem> openItems() const;
    PetMood petMood() const;

    QUuid addObserver(Observer observer);
    void removeObserver(const QUuid &token);

    // Refreshes, watches both directories and polls every 2.5 s. Calling it again
    // restarts the poll and keeps the watches that exist.
    void startWatching();
    void stopWatching();

    void dispatchItem(const QString &id, const std::optional<QString> &note, Completion completion);
    void replyItem(const QString &id, const QString &text, bool mention, Completion completion);
    void dismissItem(const QString &id, Completion completion);
    void sendTestNotification(Completion completion);
    void restartDaemon(Completion completion);
    void loadDraftSettings(Completion completion);
    void saveDraftSettings(const DraftSettingsUpdate &update, Completion completion);

    // The interface layer installs how the settings window is shown; the store keeps no
    // widget of its own.
    void setDraftSettingsPresenter(DraftSettingsPresenter presenter) {
        m_draftSettingsPresenter = std::move(presenter);
    }
    void openDraftSettings();

    bool showDesktopPet() const;
    void setShowDesktopPet(bool show);
    bool showDockIcon() const;
    void setShowDockIcon(bool show);
    // Where the preferences live: $XDG_CONFIG_HOME/burrowly-channel/companion.conf.
    const QString &preferencesFilePath() const { return m_preferencesPath; }

    QString webAppUrl() const;
    void openUrl(const QString &text);
    void openNotificationSettings();
    void openLogFile(const std::optional<QString> &path = std::nullopt);

    Workspace *workspace() const { return m_workspace; }
    void setWorkspace(Workspace *workspace) { m_workspace = workspace; }
    // The runner's look-up seams (executable path, Node locations) for tools and tests.
    CliRunner &cliRunner() { return m_cli; }

private:
    void notifyObservers();
    void setupDirectoryWatchers();
    void pollTick();
    bool readPreference(const QString &key) const;
    void writePreference(const QString &key, bool value);
    void runCli(const QStringList &args, const std::optional<QByteArray> &input,
                CliRunner::Completion completion);

    StorePaths m_paths;
    QList<InboxItem> m_items;
    std::optional<DaemonHealthStatus> m_health;
    std::optional<ChannelConfigLite> m_config;
    QDateTime m_lastUpdatedAt;
    QSet<QString> m_dispatchingIds;
    QSet<QString> m_replyingIds;
    QHash<QUuid, Observer> m_observers;
    CliRunner m_cli;
    DraftSettingsPresenter m_draftSettingsPresenter;
    QString m_preferencesPath;
    Workspace *m_workspace = nullptr;

    QTimer *m_pollTimer = nullptr;
    DirectoryWatch *m_itemsWatchSource = nullptr;
    DirectoryWatch *m_stateWatchSource = nullptr;
    int m_itemsWatchFD = -1;
    int m_stateWatchFD = -1;
};
