// The drafting-agent settings window over the real store: the stand-in daemon program
// wherever it can play the part, a scripted program where the test has to decide when
// and what the daemon answers.
#include "ScriptedCli.h"
#include "TestSupport.h"

#include "store/InboxStoreBridge.h"
#include "ui/controls/WrappingLabel.h"
#include "ui/settings/DraftSettingsModeTitles.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/PillButton.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using Token = BurrowlyTheme::Token;

// Drives the settings window with key presses and mouse clicks under Qt Test and checks what the
// form shows, what is sent to the daemon program and what ends up in the settings file. A window
// test builds an InboxStoreBridge, puts a DraftSettingsWindowController on it, calls present(),
// waits for the read, then acts on the widgets and compares a FormState taken from them. The tests
// share a temporary home directory and the environment variables set in initTestCase(), and init()
// removes the settings file before each run. Where timing matters, a ScriptedCli holds back an
// answer until the test gives it.
Q_DECLARE_METATYPE(DraftSettingsMode)
Q_DECLARE_METATYPE(Appearance)

namespace {

// The titles are spelled out here instead of being asked from DraftSettingsModeTitles, so a
// changed wording fails the tests.
const QString defaultTitle = u"跟随 Claude Code"_s;
const QString customTitle = u"自定义 API"_s;
const QString existingTitle = u"沿用旧配置"_s;
const QString loadingInfo = u"正在读取设置…"_s;
const QString savingInfo = u"正在保存…"_s;
const QString defaultInfo = u"使用本机 Claude Code 的模型和认证配置。"_s;
const QString customInfo = u"为拟稿使用指定的 Anthropic 兼容端点。"_s;
// Expected after saving "llm.example/v1", an address without a scheme.
const QString badBaseUrlMessage = u"自定义 API 需要以 http:// 或 https:// 开头的 Base URL"_s;

// What the user sees of the form: the picker, which parts are shown and usable, and the
// two labels' texts (empty while a label is hidden).
struct FormState {
    // In picker order, so a comparison also catches entries that swap places.
    QStringList items;
    QString selected;
    bool pickerEnabled = false;
    bool gatewayShown = false;
    bool saveEnabled = false;
    QString info;
    QString error;

    // Compares the members one by one, which lets a single QCOMPARE cover the whole form,
    // including parts a test did not think to check on their own.
    bool operator==(const FormState &) const = default;
};

// QCOMPARE finds this overload through the argument's namespace and prints both states when they
// differ. The caller frees the result with delete[], hence qstrdup().
char *toString(const FormState &s) {
    // The arguments go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a label text that held "%1" would itself be filled in.
    const QString text =
        u"items=[%1] selected=%2 picker=%3 gateway=%4 save=%5 info=\"%6\" error=\"%7\""_s.arg(
            s.items.join(u", "_s), s.selected, QString::number(s.pickerEnabled),
            QString::number(s.gatewayShown), QString::number(s.saveEnabled), s.info, s.error);
    return qstrdup(text.toUtf8().constData());
}

FormState formState(const DraftSettingsWindowController &w) {
    FormState s;
    for (int i = 0; i < w.modePicker()->count(); ++i)
        s.items << w.modePicker()->itemText(i);
    s.selected = w.modePicker()->currentText();
    s.pickerEnabled = w.modePicker()->isEnabled();
    // isHidden() reflects the widget's own hide state, while isVisible() would also be false for a
    // shown child of a closed window.
    s.gatewayShown = !w.gatewayFields()->isHidden();
    s.saveEnabled = w.saveButton()->isEnabled();
    // A hidden label may still hold an old text, so it is read as empty.
    s.info = w.infoLabel()->isHidden() ? QString() : w.infoLabel()->text();
    s.error = w.errorLabel()->isHidden() ? QString() : w.errorLabel()->text();
    return s;
}

// The form right after present(), before the answer to the read has arrived: the two savable modes
// with the first one selected, picker and save button disabled, gateway fields hidden.
FormState loadingState() {
    return {{defaultTitle, customTitle}, defaultTitle, false, false, false, loadingInfo, {}};
}

// Every text the window holds where an eye or a screen reader could find it.
QString everyText(const DraftSettingsWindowController &w) {
    QStringList texts{w.windowTitle()};
    // findChildren() searches the whole tree and includes hidden widgets, so a text left in a
    // hidden label is found as well.
    for (const QLabel *label : w.findChildren<QLabel *>())
        texts << label->text();
    // displayText() gives the mask characters of a password field. With text() a typed key would
    // be found here even though nobody can read it on the screen.
    for (const QLineEdit *field : w.findChildren<QLineEdit *>())
        texts << field->displayText() << field->placeholderText() << field->accessibleName();
    for (int i = 0; i < w.modePicker()->count(); ++i)
        texts << w.modePicker()->itemText(i);
    return texts.join(u'\n');
}

// Runs the event loop until the read is over and returns false after 30 seconds, so callers wrap
// it in QVERIFY. It returns at once when no read is running, so present() has to come first.
bool waitLoaded(const DraftSettingsWindowController &w) {
    return QTest::qWaitFor([&] { return !w.isLoading(); }, 30000);
}

// Works like waitLoaded() and also returns at once when nothing is being saved. A test that checks
// isSaving() beforehand makes sure the wait is for a real save.
bool waitSaved(const DraftSettingsWindowController &w) {
    return QTest::qWaitFor([&] { return !w.isSaving(); }, 30000);
}

// The focus checks need an active window, since QApplication::focusWidget() is null while none of
// the application's windows is active.
bool activate(QWidget &w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Picks a title with the arrow keys, as a user does; only that counts as a choice.
void choose(QComboBox *picker, const QString &title) {
    const int target = picker->findText(title);
    // A failed check in a helper marks the test as failed but returns from the helper alone; the
    // calling test goes on with its next line.
    QVERIFY2(target >= 0, qPrintable(title));
    // The step count is capped at the number of items, so a picker that ignores the keys ends the
    // loop and fails the comparison below instead of hanging. From index 0 to index 2 it takes two
    // presses of Down.
    for (int i = 0; i < picker->count() && picker->currentIndex() != target; ++i)
        QTest::keyClick(picker, picker->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    QCOMPARE(picker->currentIndex(), target);
}

// Replaces the text by select all, Backspace and typing, so the field gets it as user input and
// not through setText(). The final comparison catches a field that refuses keys, such as a
// disabled one.
void retype(QLineEdit *field, const QString &text) {
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
    QCOMPARE(field->text(), text);
}

QString snapshotJson(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Developers look at the window through these: BURROWLY_SNAPSHOT_DIR=<dir> keeps a PNG of
// each state the rendering and loading tests reach.
void keepSnapshot(const QImage &image, const QString &name) {
    // An unset and an empty variable both mean that no picture is kept. The name "loading" gives
    // draft-settings-loading.png; the directory has to exist, because save() does not create it.
    if (const QString dir = qEnvironmentVariable("BURROWLY_SNAPSHOT_DIR"); !dir.isEmpty())
        image.save(dir + u"/draft-settings-"_s + name + u".png"_s);
}

enum class SaveTrigger { returnKey, enterKey, click };

// The keys go to the widget that has the focus, as they would from a keyboard, and to the window
// itself when no child has it.
void triggerSave(DraftSettingsWindowController &w, SaveTrigger trigger) {
    switch (trigger) {
    case SaveTrigger::returnKey:
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Return);
        break;
    case SaveTrigger::enterKey:
        // Qt reports the Enter key of the numeric keypad under a key code of its own, so a window
        // that handled Key_Return alone would pass the other rows and fail this one.
        QTest::keyClick(w.focusWidget() ? w.focusWidget() : &w, Qt::Key_Enter, Qt::KeypadModifier);
        break;
    case SaveTrigger::click:
        QTest::mouseClick(w.saveButton(), Qt::LeftButton);
        break;
    }
}

} // namespace

// Test data columns store their values in QVariant, which needs these declarations. They stand at
// file scope after the types, because the macro specialises a Qt template and needs the complete
// type.
Q_DECLARE_METATYPE(FormState)
Q_DECLARE_METATYPE(SaveTrigger)

class TestDraftSettingsWindow : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    // Held by pointer so that initTestCase() can create them once the temporary home is known to
    // be valid, and cleanupTestCase() can end them in a chosen order.
    std::unique_ptr<ScopedEnv> m_homeEnv, m_xdg, m_config, m_cli, m_node;
    // Belongs to the fixture and not to the test, so the directory is still there while the test's
    // ScriptedCli is destroyed; cleanup() removes it afterwards.
    std::unique_ptr<QTemporaryDir> m_scriptDir;

    QString configPath() const { return m_home.filePath(u".config/burrowly-channel/config.json"_s); }
    QString settingsPath() const {
        return m_home.filePath(u".config/burrowly-channel/agent-settings.json"_s);
    }
    // Content that is not a JSON object gives an empty object, so a missing or damaged file shows
    // up as wrong values in the caller's comparisons.
    QJsonObject storedSettings() const {
        return QJsonDocument::fromJson(testsupport::readFile(settingsPath())).object();
    }

    // Call it once per test: a second call replaces m_scriptDir and so deletes the directory that
    // the first ScriptedCli works in. The tests call it before they build the store.
    std::unique_ptr<ScriptedCli> scriptedCli() {
        m_scriptDir = std::make_unique<QTemporaryDir>();
        return std::make_unique<ScriptedCli>(m_scriptDir->path());
    }

    // Runs one more read through the store and waits for it: a run that had already
    // exited before this one started has been delivered by then.
    static bool settle(InboxStoreBridge &store, ScriptedCli &cli) {
        // The number of the read that is about to start. After two reads, as in the test of late
        // answers, it is 3.
        const int n = cli.callCount(u"show"_s) + 1;
        // The answer is laid out before the read starts, so this run does not wait. Its content
        // does not matter, because the callback looks at nothing but the fact that it was called.
        cli.answer(u"show"_s, n, u"{}"_s);
        bool done = false;
        store.loadDraftSettings([&done](const CLICommandResult &) { done = true; });
        return QTest::qWaitFor([&] { return done; }, 30000);
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        const QString standIn = testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s;
        QVERIFY(QFileInfo::exists(standIn));
        QVERIFY(!QStandardPaths::findExecutable(u"node"_s).isEmpty());
        // Moves the home directory into the temporary one, where configPath() and settingsPath()
        // point, so the tests work on files of their own and not on the developer's settings.
        m_homeEnv = std::make_unique<ScopedEnv>("HOME", m_home.path().toUtf8());
        // Names a directory other than .config under the home, while the tests expect their files
        // below .config. A lookup that followed this variable would show up as a wrong path.
        m_xdg = std::make_unique<ScopedEnv>("XDG_CONFIG_HOME", m_home.filePath(u"xdg"_s).toUtf8());
        m_config = std::make_unique<ScopedEnv>("BURROWLY_CONFIG_PATH", std::nullopt);
        m_cli = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH", standIn.toUtf8());
        m_node = std::make_unique<ScopedEnv>("BURROWLY_NODE_BIN", std::nullopt);
        // Creates the directory alone. The tests place agent-settings.json in it; config.json is
        // not written here.
        QVERIFY(QDir().mkpath(QFileInfo(configPath()).absolutePath()));
    }

    // Runs before each data row too. A file left by the row before would otherwise be read as
    // stored settings, for example in the row "nothing stored". A file that is already gone is no
    // error.
    void init() { QFile::remove(settingsPath()); }

    // Also runs after a failed test. followsTheAppearance() ends in the opposite appearance, so
    // the light row would leave the later tests in the dark one.
    void cleanup() {
        BurrowlyTheme::setAppearance(Appearance::light);
        m_scriptDir.reset();
    }

    // Ends the overrides in the reverse order of their creation.
    void cleanupTestCase() {
        m_node.reset();
        m_cli.reset();
        m_config.reset();
        m_xdg.reset();
        m_homeEnv.reset();
    }

    void modeTitles_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<DraftSettingsMode>("mode");
        QTest::newRow("follow Claude Code") << defaultTitle << DraftSettingsMode::defaultSettings;
        QTest::newRow("custom") << customTitle << DraftSettingsMode::custom;
        QTest::newRow("existing") << existingTitle << DraftSettingsMode::existing;
        // From here on the titles match no mode, and the default mode is the fallback. The last
        // two rows show that case and trailing spaces count in the match.
        QTest::newRow("nothing selected") << QString() << DraftSettingsMode::defaultSettings;
        QTest::newRow("other case") << u"自定义 api"_s << DraftSettingsMode::defaultSettings;
        QTest::newRow("trailing space") << u"沿用旧配置 "_s << DraftSettingsMode::defaultSettings;
    }

    void modeTitles() {
        QFETCH(QString, title);
        QFETCH(DraftSettingsMode, mode);
        QCOMPARE(DraftSettingsModeTitles::mode(title), mode);
    }

    void titlesRoundTrip() {
        QCOMPARE(DraftSettingsModeTitles::title(DraftSettingsMode::defaultSettings), defaultTitle);
        QCOMPARE(DraftSettingsModeTitles::title(DraftSettingsMode::custom), customTitle);
        QCOMPARE(DraftSettingsModeTitles::title(DraftSettingsMode::existing), existingTitle);
        // Goes through the whole enumeration, so a mode added later without a title of its own
        // fails here.
        for (DraftSettingsMode mode : allCases<DraftSettingsMode>())
            QCOMPARE(DraftSettingsModeTitles::mode(DraftSettingsModeTitles::title(mode)), mode);
    }

    // Covers the state between construction and the first present(): no read has been started, so
    // the generation is 0, there is no snapshot and saving is disabled.
    void buildsTheWindowWithoutShowingIt() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        QVERIFY(!w.isVisible());
        QVERIFY(w.isWindow());
        QCOMPARE(w.windowTitle(), u"拟稿设置"_s);
        QCOMPARE(w.width(), 420);
        // Equal limits mean that the user cannot resize the window. Its height still changes with
        // the mode, as failedSaveKeepsTheTypedKey() checks.
        QCOMPARE(w.minimumWidth(), w.maximumWidth());
        QCOMPARE(w.minimumHeight(), w.maximumHeight());
        // Without this attribute the window does not count when Qt decides whether closing the
        // last window ends the application.
        QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(w.loadGeneration(), 0);
        QCOMPARE(w.modePicker()->accessibleName(), u"拟稿方式"_s);
        QCOMPARE(w.baseUrlField()->accessibleName(), u"Base URL"_s);
        QCOMPARE(w.apiKeyField()->accessibleName(), u"API Key"_s);
        QCOMPARE(w.apiKeyField()->echoMode(), QLineEdit::Password);
        QCOMPARE(w.baseUrlField()->width(), 286);
        QVERIFY(w.baseUrlField()->placeholderText().startsWith(u"https://"_s));
        QCOMPARE(w.cancelButton()->titleText(), u"取消"_s);
        QCOMPARE(w.saveButton()->titleText(), u"保存"_s);
        QVERIFY(!w.snapshot());
        QVERIFY(!w.saveButton()->isEnabled());
    }

    void loadsTheStoredSettings_data() {
        QTest::addColumn<QJsonObject>("stored");
        QTest::addColumn<FormState>("expected");
        QTest::addColumn<QString>("baseUrl");
        QTest::addColumn<QString>("keyPlaceholder");

        // The empty object makes the test write no file at all, which is a different case from a
        // file holding an empty object.
        QTest::newRow("nothing stored")
            << QJsonObject()
            << FormState{{defaultTitle, customTitle}, defaultTitle, true, false, true, defaultInfo, {}}
            << QString() << QString();
        // The placeholder is the one sign that a key is stored. The key field itself stays empty,
        // and the next row shows that the placeholder is missing without a key.
        QTest::newRow("custom with a key")
            << QJsonObject{{u"mode"_s, u"custom"_s},
                           {u"baseUrl"_s, u"https://llm.example/v1"_s},
                           {u"apiKey"_s, u"sk-stored-0042"_s}}
            << FormState{{defaultTitle, customTitle}, customTitle, true, true, true, customInfo, {}}
            << u"https://llm.example/v1"_s << u"已保存，留空保留"_s;
        QTest::newRow("custom without a key")
            << QJsonObject{{u"mode"_s, u"custom"_s}, {u"baseUrl"_s, u"https://llm.example/v1"_s}}
            << FormState{{defaultTitle, customTitle}, customTitle, true, true, true, customInfo, {}}
            << u"https://llm.example/v1"_s << QString();
        // The third title is offered because the stored mode is the old one. Saving is disabled
        // even though a key exists, and the info label names the model in place of a fixed text.
        QTest::newRow("existing") << QJsonObject{{u"mode"_s, u"existing"_s},
                                                 {u"model"_s, u"claude-legacy-2"_s},
                                                 {u"apiKey"_s, u"sk-old"_s}}
                                  << FormState{{defaultTitle, customTitle, existingTitle},
                                               existingTitle,
                                               true,
                                               false,
                                               false,
                                               u"当前模型：claude-legacy-2"_s,
                                               {}}
                                  << QString() << u"已保存，留空保留"_s;
    }

    void loadsTheStoredSettings() {
        QFETCH(QJsonObject, stored);
        QFETCH(FormState, expected);
        QFETCH(QString, baseUrl);
        QFETCH(QString, keyPlaceholder);
        if (!stored.isEmpty())
            QVERIFY(testsupport::writeFile(settingsPath(), QJsonDocument(stored).toJson()));

        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(w.isVisible());
        // These checks rely on the event loop not having run since present(), so the answer cannot
        // have been delivered yet, however fast the program is.
        QVERIFY(w.isLoading());
        QCOMPARE(w.loadGeneration(), 1);
        QCOMPARE(formState(w), loadingState());
        keepSnapshot(w.grab().toImage(), u"loading"_s);

        QVERIFY(waitLoaded(w));
        QVERIFY(w.snapshot());
        QCOMPARE(formState(w), expected);
        // Turns the row name into a file name: "custom with a key" becomes "custom-with-a-key".
        keepSnapshot(w.grab().toImage(), QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
        QCOMPARE(w.baseUrlField()->text(), baseUrl);
        QCOMPARE(w.apiKeyField()->placeholderText(), keyPlaceholder);
        QVERIFY(w.apiKeyField()->text().isEmpty());
        QCOMPARE(w.width(), 420);
        // Searches the whole window for the stored key, so a key that leaked into a label, a
        // placeholder or an accessible name fails the row.
        if (const QString key = stored.value(u"apiKey"_s).toString(); !key.isEmpty())
            QVERIFY(!everyText(w).contains(key));
    }

    void existingModeCannotBeSaved() {
        QVERIFY(testsupport::writeFile(
            settingsPath(),
            QJsonDocument(QJsonObject{{u"mode"_s, u"existing"_s}, {u"model"_s, u"claude-legacy-2"_s}})
                .toJson()));
        // Kept as raw bytes, so even a rewrite with the same values in another layout would count
        // as a change.
        const QByteArray before = testsupport::readFile(settingsPath());
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));
        QCOMPARE(w.selectedMode(), DraftSettingsMode::existing);
        QVERIFY(!w.saveButton()->isEnabled());

        // Tries the keyboard and the mouse, since Return reaches the window by another way than a
        // click on the disabled button.
        QTest::keyClick(w.modePicker(), Qt::Key_Return);
        QTest::mouseClick(w.saveButton(), Qt::LeftButton);
        QVERIFY(!w.isSaving());
        QCOMPARE(formState(w).info, u"当前模型：claude-legacy-2"_s);

        // Switching to a savable mode enables saving and keeps the old title in the list, so the
        // user can still go back to it.
        choose(w.modePicker(), customTitle);
        QCOMPARE(
            formState(w),
            (FormState{
                {defaultTitle, customTitle, existingTitle}, customTitle, true, true, true, customInfo, {}}));
        choose(w.modePicker(), existingTitle);
        QVERIFY(!w.saveButton()->isEnabled());
        QVERIFY(w.gatewayFields()->isHidden());

        // Escape closes the window and drops the choices made above; the file must be byte for
        // byte what it was.
        QTest::keyClick(w.modePicker(), Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        QCOMPARE(testsupport::readFile(settingsPath()), before);

        // A fresh read starts from the two savable modes; only its answer brings the
        // old configuration back.
        w.present();
        QCOMPARE(formState(w), loadingState());
        QVERIFY(waitLoaded(w));
        QCOMPARE(formState(w).items, (QStringList{defaultTitle, customTitle, existingTitle}));
        QCOMPARE(w.selectedMode(), DraftSettingsMode::existing);
    }

    void failedSaveKeepsTheTypedKey() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));
        // Measured while the gateway fields are hidden, as the base for the check that the window
        // grows when they appear.
        const int defaultHeight = w.height();

        choose(w.modePicker(), customTitle);
        QVERIFY(!w.gatewayFields()->isHidden());
        QVERIFY(w.height() > defaultHeight);
        retype(w.baseUrlField(), u"llm.example/v1"_s);
        retype(w.apiKeyField(), u"sk-typed-0042"_s);
        QTest::keyClick(w.apiKeyField(), Qt::Key_Return);

        // The saving state must be there as soon as the key press returns. Picker, fields and save
        // button are then disabled, so neither a second save nor an edit can get in between.
        QVERIFY(w.isSaving());
        QCOMPARE(formState(w),
                 (FormState{{defaultTitle, customTitle}, customTitle, false, true, false, savingInfo, {}}));
        QVERIFY(!w.baseUrlField()->isEnabled());
        QVERIFY(!w.apiKeyField()->isEnabled());

        QVERIFY(waitSaved(w));
        QVERIFY(w.isVisible());
        QCOMPARE(
            formState(w),
            (FormState{
                {defaultTitle, customTitle}, customTitle, true, true, true, customInfo, badBaseUrlMessage}));
        QCOMPARE(w.apiKeyField()->text(), u"sk-typed-0042"_s);
        QCOMPARE(w.baseUrlField()->text(), u"llm.example/v1"_s);
        QVERIFY(w.baseUrlField()->isEnabled());
        QVERIFY(w.apiKeyField()->isEnabled());
        // Qt takes the focus from a widget that is disabled, and the field was disabled during the
        // save, so this shows that the window gives the focus back.
        QCOMPARE(QApplication::focusWidget(), w.apiKeyField());
        // The refused address must not leave a file behind, not even one with the mode alone.
        QVERIFY(!QFileInfo::exists(settingsPath()));
        // The typed key is still in its field, but everyText() reads the masked form, so a match
        // would mean that it is readable somewhere.
        QVERIFY(!everyText(w).contains(u"sk-typed-0042"_s));

        // Another choice clears the error; coming back finds the typing where it was.
        choose(w.modePicker(), defaultTitle);
        QCOMPARE(formState(w).error, QString());
        QVERIFY(w.gatewayFields()->isHidden());
        choose(w.modePicker(), customTitle);
        QCOMPARE(w.apiKeyField()->text(), u"sk-typed-0042"_s);

        // Corrects the address alone and saves again, so the key that reaches the file is the one
        // typed before the failure.
        retype(w.baseUrlField(), u"https://llm.example/v1"_s);
        QTest::mouseClick(w.saveButton(), Qt::LeftButton);
        QVERIFY(w.isSaving());
        QVERIFY(waitSaved(w));
        QVERIFY(!w.isVisible());
        // After a successful save the key is cleared from the closed window; after the failed one
        // it had to stay.
        QVERIFY(w.apiKeyField()->text().isEmpty());
        const QJsonObject saved = storedSettings();
        QCOMPARE(saved.value(u"mode"_s).toString(), u"custom"_s);
        QCOMPARE(saved.value(u"baseUrl"_s).toString(), u"https://llm.example/v1"_s);
        QCOMPARE(saved.value(u"apiKey"_s).toString(), u"sk-typed-0042"_s);
    }

    void savingWithTheKeyLeftEmptyKeepsTheStoredKey() {
        QVERIFY(testsupport::writeFile(settingsPath(),
                                       QJsonDocument(QJsonObject{
                                                         {u"mode"_s, u"custom"_s},
                                                         {u"baseUrl"_s, u"https://llm.example/v1"_s},
                                                         {u"apiKey"_s, u"sk-stored-0042"_s},
                                                     })
                                           .toJson()));
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));
        QCOMPARE(w.apiKeyField()->placeholderText(), u"已保存，留空保留"_s);
        // Changes the address and leaves the key field empty. An empty field means "keep the
        // stored key", so the file must end up with the new address and the old key.
        retype(w.baseUrlField(), u"https://other.example/v2"_s);
        QTest::keyClick(w.baseUrlField(), Qt::Key_Return);
        QVERIFY(waitSaved(w));
        QCOMPARE(formState(w).error, QString());
        QVERIFY(!w.isVisible());
        const QJsonObject saved = storedSettings();
        QCOMPARE(saved.value(u"baseUrl"_s).toString(), u"https://other.example/v2"_s);
        QCOMPARE(saved.value(u"apiKey"_s).toString(), u"sk-stored-0042"_s);
    }

    void saveSendsTheFieldsAsTyped_data() {
        QTest::addColumn<QJsonObject>("snapshot");
        QTest::addColumn<QString>("choice");
        // No value means that the field is left as loaded, which differs from typing an empty text
        // over it.
        QTest::addColumn<std::optional<QString>>("typedBaseUrl");
        QTest::addColumn<std::optional<QString>>("typedKey");
        QTest::addColumn<SaveTrigger>("trigger");
        QTest::addColumn<QJsonObject>("expected");

        const QJsonObject customWithKey{{u"mode"_s, u"custom"_s},
                                        {u"model"_s, u"claude-sonnet-4-5"_s},
                                        {u"baseUrl"_s, u"https://llm.example/v1"_s},
                                        {u"hasApiKey"_s, true}};
        // A key is typed under the custom mode before the choice goes back to the default one.
        // Neither that key nor the loaded address may be sent.
        QTest::newRow("following Claude Code sends the mode alone")
            << customWithKey << defaultTitle << std::optional<QString>()
            << std::optional<QString>(u"sk-unsent"_s) << SaveTrigger::returnKey
            << QJsonObject{{u"mode"_s, u"default"_s}};
        // The spaces around both values must arrive unchanged, so the window may not trim them.
        QTest::newRow("custom, spaces kept")
            << QJsonObject{{u"mode"_s, u"default"_s}, {u"model"_s, QJsonValue()}, {u"hasApiKey"_s, false}}
            << customTitle << std::optional<QString>(u"  https://llm.example/v1 "_s)
            << std::optional<QString>(u" sk-spaced  "_s) << SaveTrigger::enterKey
            << QJsonObject{{u"mode"_s, u"custom"_s},
                           {u"baseUrl"_s, u"  https://llm.example/v1 "_s},
                           {u"apiKey"_s, u" sk-spaced  "_s}};
        // With nothing typed, the loaded address is sent again and the key goes out as an empty
        // string, not as a missing entry.
        QTest::newRow("custom, stored key left alone")
            << customWithKey << customTitle << std::optional<QString>() << std::optional<QString>()
            << SaveTrigger::click
            << QJsonObject{{u"mode"_s, u"custom"_s},
                           {u"baseUrl"_s, u"https://llm.example/v1"_s},
                           {u"apiKey"_s, u""_s}};
    }

    void saveSendsTheFieldsAsTyped() {
        QFETCH(QJsonObject, snapshot);
        QFETCH(QString, choice);
        QFETCH(std::optional<QString>, typedBaseUrl);
        QFETCH(std::optional<QString>, typedKey);
        QFETCH(SaveTrigger, trigger);
        QFETCH(QJsonObject, expected);

        const std::unique_ptr<ScriptedCli> cli = scriptedCli();
        cli->answer(u"show"_s, 1, snapshotJson(snapshot));
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));
        // The gateway fields are hidden in the default mode, so custom is chosen first to type
        // into them. The choice under test comes after the typing.
        choose(w.modePicker(), customTitle);
        if (typedBaseUrl)
            retype(w.baseUrlField(), *typedBaseUrl);
        if (typedKey)
            retype(w.apiKeyField(), *typedKey);
        choose(w.modePicker(), choice);
        triggerSave(w, trigger);
        QVERIFY(w.isSaving());

        // The save has no answer yet and stays open, so the recorded call can be examined while
        // the window is still waiting.
        QVERIFY(cli->waitForCall(u"save"_s, 1));
        const QJsonObject call = cli->call(u"save"_s, 1);
        // The whole argument list is compared, so an address or a key passed on the command line
        // would fail here. The values belong in the input, checked next.
        QCOMPARE(call.value(u"argv"_s).toVariant().toStringList(),
                 (QStringList{u"agent-settings"_s, u"save"_s, u"--config"_s, configPath()}));
        const QByteArray input = call.value(u"input"_s).toString().toUtf8();
        QJsonParseError error;
        const QJsonDocument sent = QJsonDocument::fromJson(input, &error);
        // Checked on its own, because broken input would otherwise give an empty object and hide
        // the cause.
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(sent.object(), expected);

        cli->answer(u"save"_s, 1, u"已保存拟稿设置\n"_s);
        QVERIFY(waitSaved(w));
        QVERIFY(!w.isVisible());
        QVERIFY(w.apiKeyField()->text().isEmpty());
    }

    void failedReadLeavesOnlyCancel_data() {
        QTest::addColumn<bool>("programMissing");
        QTest::addColumn<QString>("stdoutText");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("stderrText");
        QTest::addColumn<QString>("message");

        // The other columns are not used in this row, since no scripted program is set up for it.
        QTest::newRow("program missing")
            << true << QString() << 0 << QString() << u"找不到 dist/src/cli.js，请先构建项目。"_s;
        // The message shown is the last line of the error output: of the two lines, the second.
        // The text on standard output plays no part.
        QTest::newRow("program fails") << false << u"正在读取\n"_s << 3 << u"读取失败\n拟稿设置文件已损坏\n"_s
                                       << u"拟稿设置文件已损坏"_s;
        // In this row and the next two the program exits with 0 but its answer is unusable: not
        // JSON, an entry missing, or a mode the window does not know. They share one general
        // message.
        QTest::newRow("not JSON") << false << u"mode=custom"_s << 0 << QString() << u"无法读取拟稿设置。"_s;
        QTest::newRow("no hasApiKey")
            << false << u"{\"mode\":\"custom\"}"_s << 0 << QString() << u"无法读取拟稿设置。"_s;
        QTest::newRow("unknown mode") << false << u"{\"mode\":\"gateway\",\"hasApiKey\":false}"_s << 0
                                      << QString() << u"无法读取拟稿设置。"_s;
        // The tags must appear as typed. The check for Qt::PlainText below covers the same rule on
        // the label itself.
        QTest::newRow("markup is text")
            << false << QString() << 1 << u"<b>拒绝</b> 访问"_s << u"<b>拒绝</b> 访问"_s;
    }

    void failedReadLeavesOnlyCancel() {
        QFETCH(bool, programMissing);
        QFETCH(QString, stdoutText);
        QFETCH(int, exitCode);
        QFETCH(QString, stderrText);
        QFETCH(QString, message);

        // Declared before the store and the window, so both are destroyed while the scripted
        // program or the changed variable is still in place.
        std::unique_ptr<ScriptedCli> cli;
        std::unique_ptr<ScopedEnv> missing;
        if (programMissing) {
            missing = std::make_unique<ScopedEnv>("BURROWLY_CLI_PATH",
                                                  m_home.filePath(u"nowhere/cli.js"_s).toUtf8());
        } else {
            cli = scriptedCli();
            cli->answer(u"show"_s, 1, stdoutText, exitCode, stderrText);
        }
        InboxStoreBridge store;
        // Keeps the runner from finding a program beside the test executable.
        store.cliRunner().setApplicationFilePath(m_home.filePath(u"bin/companion"_s));
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));

        // Without a snapshot there is nothing to build a save on, so picker and save button stay
        // disabled and the error takes the place of the loading text.
        QVERIFY(!w.snapshot());
        QCOMPARE(formState(w),
                 (FormState{{defaultTitle, customTitle}, defaultTitle, false, false, false, {}, message}));
        QCOMPARE(w.errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(w.cancelButton()->isEnabled());

        // Return must do nothing here although it saves in a loaded form, while Escape must still
        // close the window.
        QTest::keyClick(&w, Qt::Key_Return);
        QVERIFY(!w.isSaving());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        // The row with the missing program has no ScriptedCli to ask.
        if (cli)
            QCOMPARE(cli->callCount(u"save"_s), 0);
    }

    void presentingAgainKeepsWhatIsTyped() {
        const std::unique_ptr<ScriptedCli> cli = scriptedCli();
        cli->answer(
            u"show"_s, 1,
            snapshotJson({{u"mode"_s, u"custom"_s}, {u"baseUrl"_s, QJsonValue()}, {u"hasApiKey"_s, false}}));
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));
        retype(w.baseUrlField(), u"https://typed.example/v1"_s);
        retype(w.apiKeyField(), u"sk-typed"_s);

        // Calling present() on a window that is already open must not read again, because a new
        // answer would overwrite what is typed. The generation therefore stays at 1.
        const FormState before = formState(w);
        w.present();
        QCOMPARE(w.loadGeneration(), 1);
        QVERIFY(!w.isLoading());
        QCOMPARE(formState(w), before);
        QCOMPARE(w.baseUrlField()->text(), u"https://typed.example/v1"_s);
        QCOMPARE(w.apiKeyField()->text(), u"sk-typed"_s);

        // Closed while its save runs, the window comes back with the save still going.
        QTest::keyClick(w.apiKeyField(), Qt::Key_Return);
        QVERIFY(w.isSaving());
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        w.present();
        QVERIFY(w.isVisible());
        // Closing does not cancel the save, and reopening starts no read while it runs. An idle
        // window that was closed does read again, as installCreatesOneWindowAndReusesIt() shows
        // with generation 2.
        QCOMPARE(w.loadGeneration(), 1);
        QVERIFY(w.isSaving());
        QCOMPARE(formState(w).info, savingInfo);

        QVERIFY(cli->waitForCall(u"save"_s, 1));
        // The save fails after the window was closed and reopened. The error has to appear in the
        // reopened window with the typed key still in its field.
        cli->answer(u"save"_s, 1, QString(), 1, u"Base URL 无法连接\n"_s);
        QVERIFY(waitSaved(w));
        QVERIFY(w.isVisible());
        QCOMPARE(formState(w), (FormState{{defaultTitle, customTitle},
                                          customTitle,
                                          true,
                                          true,
                                          true,
                                          customInfo,
                                          u"Base URL 无法连接"_s}));
        QCOMPARE(w.apiKeyField()->text(), u"sk-typed"_s);
        QCOMPARE(cli->callCount(u"show"_s), 1);
    }

    void lateAnswerOfAnOlderReadIsIgnored_data() {
        QTest::addColumn<bool>("olderAnswersLast");
        QTest::newRow("older answer after the newer") << true;
        QTest::newRow("older answer while the newer runs") << false;
    }

    void lateAnswerOfAnOlderReadIsIgnored() {
        QFETCH(bool, olderAnswersLast);
        const std::unique_ptr<ScriptedCli> cli = scriptedCli();
        // Differs from the newer answer in mode, model, address and stored key, so its traces
        // would show in the picker, the info text, the address field or the key placeholder.
        const QString older = snapshotJson({{u"mode"_s, u"existing"_s},
                                            {u"model"_s, u"stale-model"_s},
                                            {u"baseUrl"_s, u"https://stale.example"_s},
                                            {u"hasApiKey"_s, true}});
        const QString newer = snapshotJson(
            {{u"mode"_s, u"custom"_s}, {u"baseUrl"_s, u"https://new.example/v1"_s}, {u"hasApiKey"_s, false}});
        const FormState fresh{{defaultTitle, customTitle}, customTitle, true, true, true, customInfo, {}};

        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        // Waits until the first program is really running, so that call 1 belongs to the older
        // read and call 2 to the newer one.
        QVERIFY(cli->waitForCall(u"show"_s, 1));
        QTest::keyClick(&w, Qt::Key_Escape);
        QVERIFY(!w.isVisible());
        w.present();
        QCOMPARE(w.loadGeneration(), 2);
        QVERIFY(cli->waitForCall(u"show"_s, 2));

        if (olderAnswersLast) {
            cli->answer(u"show"_s, 2, newer);
            QVERIFY(waitLoaded(w));
            QCOMPARE(formState(w), fresh);
            // Typed before the older answer arrives, so a form filled a second time would not only
            // show wrong values but could also lose this text.
            retype(w.apiKeyField(), u"sk-new"_s);
            cli->answer(u"show"_s, 1, older);
            // The exit alone does not prove that the store has passed the result on. settle()
            // waits for that, so the checks below cannot pass merely because they ran too early.
            QVERIFY(cli->waitForExit(u"show"_s, 1));
            QVERIFY(settle(store, *cli));
        } else {
            cli->answer(u"show"_s, 1, older);
            QVERIFY(cli->waitForExit(u"show"_s, 1));
            QVERIFY(settle(store, *cli));
            // The older answer and the extra read in settle() have both been delivered, yet the
            // window still waits for its own second read.
            QVERIFY(w.isLoading());
            QVERIFY(!w.snapshot());
            QCOMPARE(formState(w), loadingState());
            cli->answer(u"show"_s, 2, newer);
            QVERIFY(waitLoaded(w));
            retype(w.apiKeyField(), u"sk-new"_s);
        }

        QCOMPARE(formState(w), fresh);
        QCOMPARE(w.snapshot()->mode, DraftSettingsMode::custom);
        QCOMPARE(w.baseUrlField()->text(), u"https://new.example/v1"_s);
        QCOMPARE(w.apiKeyField()->placeholderText(), QString());
        QCOMPARE(w.apiKeyField()->text(), u"sk-new"_s);
    }

    void answersForAGoneWindowAreDropped_data() {
        QTest::addColumn<bool>("whileSaving");
        QTest::newRow("reading") << false;
        QTest::newRow("saving") << true;
    }

    void answersForAGoneWindowAreDropped() {
        QFETCH(bool, whileSaving);
        const std::unique_ptr<ScriptedCli> cli = scriptedCli();
        InboxStoreBridge store;
        auto w = std::make_unique<DraftSettingsWindowController>(&store);
        // In the reading row no answer is laid out, so the first read stays open until the window
        // is gone. In the saving row the read has to finish first, as there is nothing to save
        // before it.
        if (whileSaving)
            cli->answer(u"show"_s, 1, snapshotJson({{u"mode"_s, u"default"_s}, {u"hasApiKey"_s, false}}));
        w->present();
        if (whileSaving) {
            QVERIFY(waitLoaded(*w));
            w->saveSettings();
            QVERIFY(w->isSaving());
        }
        const QString command = whileSaving ? u"save"_s : u"show"_s;
        QVERIFY(cli->waitForCall(command, 1));
        // Destroys the window while its program is still running; the store lives on and receives
        // the result.
        w.reset();
        cli->answer(command, 1, whileSaving ? u"已保存"_s : u"{\"mode\":\"custom\",\"hasApiKey\":true}"_s);
        QVERIFY(cli->waitForExit(command, 1));
        // Delivers the late result while the window no longer exists. There is nothing left to
        // compare, so the test passes when the callback does not touch the destroyed window and
        // the store still answers.
        QVERIFY(settle(store, *cli));
    }

    void installCreatesOneWindowAndReusesIt() {
        // Looks through the application's top-level widgets, hidden ones included, so a second
        // window that was created but not shown is counted too.
        const auto windows = [] {
            QList<DraftSettingsWindowController *> found;
            for (QWidget *widget : QApplication::topLevelWidgets()) {
                if (auto *w = qobject_cast<DraftSettingsWindowController *>(widget))
                    found << w;
            }
            return found;
        };
        auto store = std::make_unique<InboxStoreBridge>();
        DraftSettingsWindowController::install(store.get());
        // install() alone creates no window; the first request does.
        QVERIFY(windows().isEmpty());

        store->openDraftSettings();
        QCOMPARE(windows().size(), 1);
        // A QPointer becomes null when its object is deleted, which the end of the test uses to
        // tell deletion from mere closing.
        QPointer<DraftSettingsWindowController> w = windows().constFirst();
        QVERIFY(w->isVisible());
        QCOMPARE(w->windowTitle(), u"拟稿设置"_s);
        QVERIFY(waitLoaded(*w));
        w->close();

        store->openDraftSettings();
        // The same object must come back after close(), now with a second read, so settings
        // changed in the meantime are picked up.
        QCOMPARE(windows(), QList<DraftSettingsWindowController *>{w.data()});
        QVERIFY(w->isVisible());
        QCOMPARE(w->loadGeneration(), 2);
        QVERIFY(waitLoaded(*w));

        // Destroying the store must take the window with it, as the window works on that store.
        store.reset();
        QVERIFY(w.isNull());
        QVERIFY(windows().isEmpty());
    }

    void keyboardWalksTheFormInReadingOrder() {
        QVERIFY(testsupport::writeFile(settingsPath(),
                                       QJsonDocument(QJsonObject{
                                                         {u"mode"_s, u"custom"_s},
                                                         {u"baseUrl"_s, u"https://llm.example/v1"_s},
                                                     })
                                           .toJson()));
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(waitLoaded(w));
        // The stored mode is custom so that the gateway fields are shown and take part in the tab
        // order; the walk starts at the picker.
        QCOMPARE(QApplication::focusWidget(), w.modePicker());
        // The last entry is the starting point again, so five presses of Tab also check that the
        // order wraps round.
        const QList<QWidget *> order{w.baseUrlField(), w.apiKeyField(), w.cancelButton(), w.saveButton(),
                                     w.modePicker()};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        // Space on the focused 取消 closes the window without saving.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), w.cancelButton());
        QTest::keyClick(w.cancelButton(), Qt::Key_Space);
        QVERIFY(!w.isVisible());
        QVERIFY(!w.isSaving());
    }

    void followsTheAppearance_data() {
        QTest::addColumn<Appearance>("appearance");
        QTest::newRow("light") << Appearance::light;
        QTest::newRow("dark") << Appearance::dark;
    }

    void followsTheAppearance() {
        QFETCH(Appearance, appearance);
        const Appearance other = appearance == Appearance::light ? Appearance::dark : Appearance::light;
        // Set before the window is built, so the first part checks the colours it starts with and
        // the end of the test the change while it is open.
        BurrowlyTheme::setAppearance(appearance);
        const std::unique_ptr<ScriptedCli> cli = scriptedCli();
        cli->answer(u"show"_s, 1,
                    snapshotJson({{u"mode"_s, u"custom"_s},
                                  {u"baseUrl"_s, u"https://llm.example/v1"_s},
                                  {u"hasApiKey"_s, true}}));
        // A long message with an address in it, so the geometry checks below run with an error
        // text that needs room.
        cli->answer(u"save"_s, 1, QString(), 1,
                    u"无法连接到 https://llm.example/v1：请求超时（10 秒），请检查网络或地址。\n"_s);
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        // Exposure is enough here: the test sends no keys and calls saveSettings() itself.
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QVERIFY(waitLoaded(w));
        w.saveSettings();
        QVERIFY(waitSaved(w));
        QVERIFY(!w.errorLabel()->isHidden());

        const QImage image = w.grab().toImage();
        keepSnapshot(image, QString::fromLatin1(QTest::currentDataTag()));
        // The point (2, 2) lies inside the margin of 20, where no child widget is, so it shows the
        // window's own background.
        QCOMPARE(image.pixelColor(2, 2), BurrowlyTheme::color(Token::background, appearance));
        QCOMPARE(w.errorLabel()->palette().color(QPalette::WindowText),
                 BurrowlyTheme::color(Token::destructive, appearance));
        QCOMPARE(w.infoLabel()->palette().color(QPalette::WindowText),
                 BurrowlyTheme::color(Token::mutedForeground, appearance));

        // 20 from every edge, the buttons at the right, 8 apart.
        QCOMPARE(w.modePicker()->geometry().topLeft(), QPoint(20, 20));
        const QRect save = w.saveButton()->geometry();
        const QRect cancel = w.cancelButton()->geometry();
        // QRect::right() is the last column inside the rectangle, so one is added to get the edge:
        // 420 wide less a margin of 20 gives 400.
        QCOMPARE(save.right() + 1, 400);
        QCOMPARE(save.bottom() + 1, w.height() - 20);
        QCOMPARE(cancel.right() + 1 + 8, save.left());
        QVERIFY(w.errorLabel()->geometry().right() < 400);
        QVERIFY(w.errorLabel()->geometry().bottom() < cancel.top());

        // The palettes are read straight after the switch without running the event loop, so the
        // window has to follow at once. The last check renders it again to see the painted colour
        // as well.
        BurrowlyTheme::setAppearance(other);
        QCOMPARE(w.palette().color(QPalette::Window), BurrowlyTheme::color(Token::background, other));
        QCOMPARE(w.errorLabel()->palette().color(QPalette::WindowText),
                 BurrowlyTheme::color(Token::destructive, other));
        QCOMPARE(w.grab().toImage().pixelColor(2, 2), BurrowlyTheme::color(Token::background, other));
    }
};

// Provides a main() that creates a QApplication, which the widgets need. The class is declared in
// a source file, so its generated moc code has to be included below it.
QTEST_MAIN(TestDraftSettingsWindow)
#include "tst_draftsettingswindow.moc"
