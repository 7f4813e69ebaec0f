#include "ui/settings/DraftSettingsWindowController.h"

#include "store/DraftSettingsUpdate.h"
#include "store/InboxStoreBridge.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/settings/DraftSettingsModeTitles.h"
#include "ui/settings/PasswordFieldAccessibility.h"
#include "ui/settings/SettingsModePicker.h"
#include "ui/settings/SettingsTextField.h"
#include "ui/theme/AccessibleRole.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/PillButton.h"

#include <QComboBox>
#include <QCursor>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>

#include <memory>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

DraftSettingsWindowController::DraftSettingsWindowController(InboxStoreBridge *store)
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , m_store(store)
    , m_modePicker(new SettingsModePicker(this))
    , m_baseUrlField(new SettingsTextField(this))
    , m_apiKeyField(new SettingsTextField(this))
    // The texts come from the daemon's program; the labels show them as written, never as
    // markup, in the window's font.
    , m_infoLabel(new WrappingLabel(QString(), BurrowlyTheme::font(13), Token::mutedForeground, this))
    , m_errorLabel(new WrappingLabel(QString(), BurrowlyTheme::font(13), Token::destructive, this))
    , m_form(new QVBoxLayout(this)) {
    setObjectName(u"draftSettingsWindow"_s);
    setWindowTitle(windowTitleText);
    AccessibleRole::set(this, QAccessible::Dialog);
    // A side window of a tray application: closing it must never end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFont(BurrowlyTheme::font(13));
    resize(contentWidth, initialHeight);
    buildLayout();
    applyAppearance();
    connect(BurrowlyTheme::notifier(), &BurrowlyThemeNotifier::appearanceChanged, this,
            [this] { applyAppearance(); });
    updateForm();
}

void DraftSettingsWindowController::install(InboxStoreBridge *store) {
    auto window = std::make_shared<QPointer<DraftSettingsWindowController>>();
    store->setDraftSettingsPresenter([store, window] {
        if (!*window) {
            *window = new DraftSettingsWindowController(store);
            DraftSettingsWindowController *created = *window;
            QObject::connect(store, &QObject::destroyed, created, [created] { delete created; });
        }
        (*window)->present();
    });
}

void DraftSettingsWindowController::buildLayout() {
    m_modePicker->setObjectName(u"modePicker"_s);
    m_modePicker->setAccessibleName(u"拟稿方式"_s);
    // On Linux Qt names a combo box by its current text and takes the label from a
    // labelled-by relation, which only a label with the picker as its buddy gives. The
    // label is for assistive technology only: the window shows none.
    auto *pickerLabel = new QLabel(u"拟稿方式"_s, this);
    pickerLabel->setObjectName(u"modePickerLabel"_s);
    pickerLabel->setBuddy(m_modePicker);
    pickerLabel->hide();
    // Only the user's choice counts as a change of mode: filling the picker after a read
    // must not clear an error that read just reported.
    connect(m_modePicker, &QComboBox::activated, this, [this] { draftModeChanged(); });

    m_infoLabel->setObjectName(u"infoLabel"_s);
    m_errorLabel->setObjectName(u"errorLabel"_s);

    m_baseUrlField->setObjectName(u"baseUrlField"_s);
    m_baseUrlField->setAccessibleName(u"Base URL"_s);
    m_baseUrlField->setPlaceholderText(u"https://api.example.com"_s);
    m_baseUrlField->setFixedWidth(baseUrlFieldWidth);

    m_apiKeyField->setObjectName(u"apiKeyField"_s);
    m_apiKeyField->setAccessibleName(u"API Key"_s);
    m_apiKeyField->setEchoMode(QLineEdit::Password);
    // The key must not reach a screen reader through the edits Qt reports either.
    PasswordFieldAccessibility::install();

    m_gatewayFields = new QWidget(this);
    m_gatewayFields->setObjectName(u"gatewayFields"_s);
    auto *grid = new QGridLayout(m_gatewayFields);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(gridColumnSpacing);
    grid->setVerticalSpacing(gridRowSpacing);
    const auto addRow = [&](int row, const QString &title, QLineEdit *field) {
        auto *label = new QLabel(title, m_gatewayFields);
        label->setTextFormat(Qt::PlainText);
        label->setBuddy(field);
        grid->addWidget(label, row, 0, Qt::AlignLeft | Qt::AlignVCenter);
        grid->addWidget(field, row, 1);
    };
    addRow(0, u"Base URL"_s, m_baseUrlField);
    addRow(1, u"API Key"_s, m_apiKeyField);
    grid->setColumnStretch(1, 1);

    m_cancelButton = new PillButton(u"取消"_s, std::nullopt, PillButton::Variant::outline,
                                    PillButton::defaultHeight, PillButton::defaultHorizontalPadding, this);
    m_cancelButton->setObjectName(u"cancelButton"_s);
    connect(m_cancelButton, &PillButton::clicked, this, [this] { close(); });
    m_saveButton = new PillButton(u"保存"_s, std::nullopt, PillButton::Variant::primary,
                                  PillButton::defaultHeight, PillButton::defaultHorizontalPadding, this);
    m_saveButton->setObjectName(u"saveButton"_s);
    connect(m_saveButton, &PillButton::clicked, this, [this] { saveSettings(); });

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(buttonSpacing);
    buttons->addStretch(1);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);

    m_form->setContentsMargins(edgeMargin, edgeMargin, edgeMargin, edgeMargin);
    m_form->setSpacing(rowSpacing);
    m_form->addWidget(m_modePicker, 0, Qt::AlignLeft);
    m_form->addWidget(m_infoLabel);
    m_form->addWidget(m_gatewayFields, 0, Qt::AlignLeft);
    m_form->addWidget(m_errorLabel);
    m_form->addLayout(buttons);

    // Window-wide, like the key equivalents of a dialog: Return saves and Escape cancels
    // wherever the focus is, while an open picker list still takes both keys itself. The
    // list closes while Qt is still looking for a shortcut for the key, and with a screen
    // reader the key is delivered once more after it asked the reader: the key that just
    // closed the list must not also save or close the window.
    auto *picker = static_cast<SettingsModePicker *>(m_modePicker);
    auto *cancelKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(cancelKey, &QShortcut::activated, this, [this, picker] {
        if (!picker->listJustClosed())
            close();
    });
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *saveKey = new QShortcut(QKeySequence(key), this);
        connect(saveKey, &QShortcut::activated, this, [this, picker] {
            if (!picker->listJustClosed())
                saveSettings();
        });
    }

    setTabOrder(m_modePicker, m_baseUrlField);
    setTabOrder(m_baseUrlField, m_apiKeyField);
    setTabOrder(m_apiKeyField, m_cancelButton);
    setTabOrder(m_cancelButton, m_saveButton);
}

void DraftSettingsWindowController::applyAppearance() {
    setPalette(BurrowlyTheme::stockPalette(palette()));
}

void DraftSettingsWindowController::present() {
    if (!m_store)
        return;
    if (isVisible() || m_saving) {
        bringToFront();
        return;
    }
    m_snapshot.reset();
    m_loading = true;
    const qint64 generation = ++m_loadGeneration;
    m_modePicker->clear();
    m_modePicker->addItem(DraftSettingsModeTitles::title(DraftSettingsMode::defaultSettings));
    m_modePicker->addItem(DraftSettingsModeTitles::title(DraftSettingsMode::custom));
    m_modePicker->setCurrentIndex(0);
    m_apiKeyField->clear();
    m_errorLabel->clear();
    updateForm();
    centreOnScreen();
    bringToFront();

    m_store->loadDraftSettings([self = QPointer(this), generation](const CLICommandResult &result) {
        // Closing and presenting again starts a newer read; the older answer describes
        // settings the window no longer stands for.
        if (self && generation == self->m_loadGeneration)
            self->applyLoadResult(result);
    });
}

void DraftSettingsWindowController::applyLoadResult(const CLICommandResult &result) {
    m_loading = false;
    if (!result.ok) {
        m_errorLabel->setText(result.message());
    } else if (const std::optional<DraftSettingsSnapshot> snapshot =
                   DraftSettingsSnapshot::fromOutput(result.stdout)) {
        m_snapshot = snapshot;
        if (snapshot->mode == DraftSettingsMode::existing)
            m_modePicker->addItem(DraftSettingsModeTitles::title(DraftSettingsMode::existing));
        m_modePicker->setCurrentIndex(m_modePicker->findText(DraftSettingsModeTitles::title(snapshot->mode)));
        m_baseUrlField->setText(snapshot->baseUrl.value_or(QString()));
        m_apiKeyField->setPlaceholderText(snapshot->hasApiKey ? storedKeyPlaceholder : QString());
    } else {
        m_errorLabel->setText(unreadableSettingsText);
    }
    updateForm();
    // The picker was disabled while the read ran, so it could not hold the focus then.
    if (m_snapshot)
        m_modePicker->setFocus(Qt::OtherFocusReason);
}

void DraftSettingsWindowController::draftModeChanged() {
    m_errorLabel->clear();
    updateForm();
}

void DraftSettingsWindowController::saveSettings() {
    if (!m_saveButton->isEnabled() || !m_store)
        return;
    // The fields are disabled while the save runs; the focus returns to where the user
    // left it if the save fails.
    QWidget *focused = focusWidget();
    if (focused)
        focused->clearFocus();

    DraftSettingsUpdate update;
    update.mode = selectedMode();
    if (update.mode == DraftSettingsMode::custom) {
        // Exactly as typed: the daemon's program decides what it accepts.
        update.baseUrl = m_baseUrlField->text();
        update.apiKey = m_apiKeyField->text();
    }
    m_saving = true;
    m_errorLabel->clear();
    updateForm();
    m_store->saveDraftSettings(
        update, [self = QPointer(this), focus = QPointer(focused)](const CLICommandResult &result) {
            if (self)
                self->finishSave(result, focus);
        });
}

void DraftSettingsWindowController::finishSave(const CLICommandResult &result, QWidget *focusBeforeSave) {
    m_saving = false;
    if (result.ok) {
        m_apiKeyField->clear();
        close();
        updateForm();
        return;
    }
    m_errorLabel->setText(result.message());
    updateForm();
    if (focusBeforeSave && focusBeforeSave->isEnabled() && focusBeforeSave->isVisibleTo(this))
        focusBeforeSave->setFocus(Qt::OtherFocusReason);
}

DraftSettingsMode DraftSettingsWindowController::selectedMode() const {
    return DraftSettingsModeTitles::mode(m_modePicker->currentText());
}

QString DraftSettingsWindowController::infoText(DraftSettingsMode mode) const {
    if (m_loading)
        return u"正在读取设置…"_s;
    if (m_saving)
        return u"正在保存…"_s;
    switch (mode) {
    case DraftSettingsMode::defaultSettings:
        return u"使用本机 Claude Code 的模型和认证配置。"_s;
    case DraftSettingsMode::custom:
        return u"为拟稿使用指定的 Anthropic 兼容端点。"_s;
    case DraftSettingsMode::existing:
        return u"当前模型："_s + (m_snapshot ? m_snapshot->model.value_or(QString()) : QString());
    }
    return {};
}

void DraftSettingsWindowController::updateForm() {
    const DraftSettingsMode mode = selectedMode();
    const bool hasSnapshot = m_snapshot.has_value();
    m_gatewayFields->setVisible(mode == DraftSettingsMode::custom && hasSnapshot);
    m_modePicker->setEnabled(hasSnapshot && !m_saving);
    m_saveButton->setEnabled(hasSnapshot && !m_saving && mode != DraftSettingsMode::existing);
    m_baseUrlField->setEnabled(!m_saving);
    m_apiKeyField->setEnabled(!m_saving);
    m_errorLabel->setVisible(!m_errorLabel->text().isEmpty());
    m_infoLabel->setText(infoText(mode));
    m_infoLabel->setVisible(m_loading || hasSnapshot);
    resizeToContent();
}

void DraftSettingsWindowController::resizeToContent() {
    m_form->invalidate();
    m_form->activate();
    const int height = hasHeightForWidth() ? heightForWidth(contentWidth) : sizeHint().height();
    setFixedSize(contentWidth, height);
}

void DraftSettingsWindowController::centreOnScreen() {
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void DraftSettingsWindowController::bringToFront() {
    // A window the desktop minimised is still "visible" to Qt, and activating it is
    // deferred until it is mapped again: only leaving the minimised state brings it back.
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}
