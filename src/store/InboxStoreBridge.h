#pragma once

#include "model/ChannelConfigLite.h"
#include "model/DaemonHealthStatus.h"
#include "model/InboxItem.h"
#include "model/PetMood.h"
#include "store/CLICommandResult.h"
#include "store/CLIRunner.h"
#include "store/DraftSettingsUpdate.h"
#include "store/InboxItemLoader.h"
#include "store/ItemActions.h"
#include "store/StorePaths.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class Preferences;
class StoreWatcher;
class Workspace;

// The companion's one view of the daemon: its items, health and configuration as last
// read from disk, the commands in flight, the display preferences, and every action,
// each run through the daemon's command-line program. A front over small helpers
// (StoreWatcher, ItemActions, Preferences). All state lives on the main thread; views
// connect to changed() and read what they need from here.
class InboxStoreBridge : public QObject {
    Q_OBJECT

public:
    using Completion = std::function<void(const CLICommandResult &)>;
    using DraftSettingsPresenter = std::function<void()>;

    static inline const QString showDesktopPetDefaultsKey = QStringLiteral("burrowly.showDesktopPet");
    static inline const QString showDockIconDefaultsKey = QStringLiteral("burrowly.showDockIcon");
    // The hosted web app, used whenever config.json names no webAppUrl of its own (an
    // absent or empty value); deployments point the companion elsewhere through that file.
    static inline const QString defaultWebAppUrl = QStringLiteral("https://app.burrowly.example");
    // Resolves the paths from the environment; reads nothing and starts nothing. The
    // workspace, when given, must outlive the store.
    explicit InboxStoreBridge(Workspace *workspace = nullptr, QObject *parent = nullptr);
    // The same with the preferences kept in the given file (tests use a temporary one).
    InboxStoreBridge(Workspace *workspace, const QString &preferencesFile, QObject *parent = nullptr);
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
    const QSet<QString> &dispatchingIds() const { return m_actions->dispatchingIds(); }
    const QSet<QString> &replyingIds() const { return m_actions->replyingIds(); }

    enum class Notify { always, onlyIfChanged };
    // Reloads items, status and configuration, then emits changed(): always, or only when
    // something a view shows changed.
    void refresh(Notify notify = Notify::always);
    // First item, in list order, whose id equals or starts with the text.
    std::optional<InboxItem> itemWithId(const QString &id) const;
    QList<InboxItem> openItems() const;
    // Computed at every refresh and whenever a dispatch starts; cheap to read each frame.
    PetMood petMood() const { return m_petMood; }

    // Process liveness as probed at the last refresh: views read these as often as they
    // like without touching the system.
    bool isAgentRunAlive(const InboxItem &item) const;
    // In dispatchingIds, or its agent run is alive.
    bool isDispatching(const InboxItem &item) const;
    // dispatched while dispatching, the stored status otherwise.
    InboxStatus displayStatus(const InboxItem &item) const;
    // Both false without a health record.
    bool isDaemonProcessAlive() const;
    bool isAnySpaceConnected() const;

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
    // Whether Ctrl+Alt+P reaches the companion in this session, which the panels say in
    // their footer. Not a preference: the shell sets it once the hot key's route answered.
    bool hotKeyActive() const { return m_hotKeyActive; }
    void setHotKeyActive(bool active);
    // Where the preferences live: $XDG_CONFIG_HOME/burrowly-channel/companion.conf.
    const QString &preferencesFilePath() const;
    Preferences &preferences() const { return *m_preferences; }

    QString webAppUrl() const;
    void openUrl(const QString &text);
    void openNotificationSettings();
    void openLogFile(const std::optional<QString> &path = std::nullopt);

    Workspace *workspace() const { return m_workspace; }
    void setWorkspace(Workspace *workspace) { m_workspace = workspace; }
    // The runner's look-up seams (executable path, Node locations) for tools and tests.
    CLIRunner &cliRunner() { return m_cli; }

Q_SIGNALS:
    // After every refresh that notifies, a change of either preference, and the start of a
    // dispatch or reply. Receivers read what they need from the store.
    void changed();

private:
    void reload(Notify notify, ListDetail itemsDetail);
    void notifyObservers();
    void probeProcesses();
    void updateMood();
    IsProcessRunning probedLiveness() const;

    StorePaths m_paths;
    InboxItemLoader m_itemLoader;
    // The loader's list as of the last refresh (shared, not copied).
    QList<InboxItem> m_items;
    std::optional<DaemonHealthStatus> m_health;
    std::optional<ChannelConfigLite> m_config;
    QDateTime m_lastUpdatedAt;
    QSet<qint64> m_runningPids;
    PetMood m_petMood;
    CLIRunner m_cli;
    DraftSettingsPresenter m_draftSettingsPresenter;
    Workspace *m_workspace = nullptr;
    bool m_hotKeyActive = true;
    Preferences *m_preferences;
    StoreWatcher *m_watcher;
    ItemActions *m_actions;
};
