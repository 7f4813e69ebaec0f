#pragma once

#include "store/DraftSettingsMode.h"
#include "store/DraftSettingsSnapshot.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

struct CLICommandResult;
class InboxStoreBridge;
class PillButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;
class WrappingLabel;

// The small window in which the user reads and changes how the drafting agent reaches
// its model: following the local Claude Code set-up, a named Anthropic-compatible
// endpoint, or an older configuration that can be shown but not saved. Every read and
// write is a run of the daemon's program through the store; the API key goes out only
// in the update the store writes to that program's standard input and is never put back
// on screen. Closing the window only hides it, so the same window comes back next time.
class DraftSettingsWindowController : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 420;
    static constexpr int initialHeight = 185;
    static constexpr int edgeMargin = 20;
    static constexpr int rowSpacing = 12;
    static constexpr int gridColumnSpacing = 12;
    static constexpr int gridRowSpacing = 10;
    static constexpr int baseUrlFieldWidth = 286;
    static constexpr int buttonSpacing = 8;

    static inline const QString windowTitleText = QStringLiteral("拟稿设置");
    static inline const QString storedKeyPlaceholder = QStringLiteral("已保存，留空保留");
    static inline const QString unreadableSettingsText = QStringLiteral("无法读取拟稿设置。");

    // Builds the window for the store, which must be alive; shows nothing.
    explicit DraftSettingsWindowController(InboxStoreBridge *store);

    // Makes the store's openDraftSettings() create one window on first use and present
    // it every time; the window is destroyed with the store.
    static void install(InboxStoreBridge *store);

    // Shows the window. A hidden window reads the settings afresh; a visible one, or one
    // whose save is still running, only comes to the front with what it holds.
    void present();
    void draftModeChanged();
    // The save button's action, also behind Return: does nothing while saving is not
    // possible.
    void saveSettings();
    // Brings every control in line with the state: after every change of it.
    void updateForm();
    // The mode of the picker's selected title.
    DraftSettingsMode selectedMode() const;

    const std::optional<DraftSettingsSnapshot> &snapshot() const { return m_snapshot; }
    bool isLoading() const { return m_loading; }
    bool isSaving() const { return m_saving; }
    // Number of the latest read; an answer to any earlier one is dropped.
    qint64 loadGeneration() const { return m_loadGeneration; }

    QComboBox *modePicker() const { return m_modePicker; }
    QLineEdit *baseUrlField() const { return m_baseUrlField; }
    QLineEdit *apiKeyField() const { return m_apiKeyField; }
    WrappingLabel *infoLabel() const { return m_infoLabel; }
    WrappingLabel *errorLabel() const { return m_errorLabel; }
    QWidget *gatewayFields() const { return m_gatewayFields; }
    PillButton *cancelButton() const { return m_cancelButton; }
    PillButton *saveButton() const { return m_saveButton; }

private:
    void buildLayout();
    void applyAppearance();
    void applyLoadResult(const CLICommandResult &result);
    void finishSave(const CLICommandResult &result, QWidget *focusBeforeSave);
    void resizeToContent();
    void centreOnScreen();
    void bringToFront();
    QString infoText(DraftSettingsMode mode) const;

    QPointer<InboxStoreBridge> m_store;
    QComboBox *m_modePicker;
    QLineEdit *m_baseUrlField;
    QLineEdit *m_apiKeyField;
    WrappingLabel *m_infoLabel;
    WrappingLabel *m_errorLabel;
    QVBoxLayout *m_form;
    PillButton *m_cancelButton = nullptr;
    PillButton *m_saveButton = nullptr;
    QWidget *m_gatewayFields = nullptr;
    std::optional<DraftSettingsSnapshot> m_snapshot;
    bool m_loading = false;
    bool m_saving = false;
    qint64 m_loadGeneration = 0;
};
