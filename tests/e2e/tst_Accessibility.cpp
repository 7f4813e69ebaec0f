// What a screen reader finds of the interface: the panels run in this process on a
// private desktop (session bus, Xvfb, openbox) with the accessibility bus up and the
// screen-reader flag on, and a libatspi listener (tests/support/atspi_probe.py) reads the
// tree and the events from outside, as Orca does.
#include "AccessibilityProbe.h"
#include "DesktopStack.h"
#include "TestSupport.h"

#include "store/InboxStoreBridge.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/settings/SettingsModePicker.h"
#include "ui/theme/PillButton.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

const char *const insideDesktopVariable = "BURROWLY_ACCESSIBLE_DESKTOP";
const QString customTitle = u"自定义 API"_s;
const QString typedKey = u"sk-live-K3y"_s;

qint64 ownPid() {
    return QCoreApplication::applicationPid();
}

QProcessEnvironment ownEnvironment() {
    return QProcessEnvironment::systemEnvironment();
}

bool activate(QWidget &w) {
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
}

// Text that arrives with an event, or describes its source.
QString eventTexts(const QJsonObject &event) {
    const QJsonObject source = event.value(u"source"_s).toObject();
    return QStringList{event.value(u"data"_s).toVariant().toString(), source.value(u"name"_s).toString(),
                       source.value(u"description"_s).toString(), source.value(u"text"_s).toString()}
        .join(u'\n');
}

bool isFocusOn(const QJsonObject &event, const QString &name) {
    return event.value(u"event"_s).toString() == u"object:state-changed:focused"_s &&
           event.value(u"detail1"_s).toInt() == 1 &&
           event.value(u"source"_s).toObject().value(u"name"_s).toString() == name;
}

// With a screen reader listening, Qt's bridge hands every key press to the registry's
// device event controller first (a screen reader may take it) and delivers it only when
// the answer comes back, as a posted event. These send a key as the user's keyboard
// does and wait for that delivery.
class KeyDelivery : public QObject {
public:
    KeyDelivery() { qApp->installEventFilter(this); }
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::KeyRelease && !event->spontaneous())
            ++delivered;
        return false;
    }
    int delivered = 0;
};

KeyDelivery &keyDelivery() {
    static KeyDelivery *delivery = new KeyDelivery;
    return *delivery;
}

bool waitDelivered(int before) {
    return AtspiProbe::waitUntil([before] { return keyDelivery().delivered > before; }, 10000);
}

void press(QWidget *widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    const int before = keyDelivery().delivered;
    QTest::keyClick(widget, key, modifiers);
    QVERIFY2(waitDelivered(before), "the key never came back from the accessibility bus");
}

void type(QWidget *widget, const QString &text) {
    for (const QChar ch : text) {
        const int before = keyDelivery().delivered;
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        QVERIFY2(waitDelivered(before), "the key never came back from the accessibility bus");
    }
}

QString describe(const QJsonObject &object) {
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestAccessibility : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AtspiProbe> m_probe;

    QString settingsPath() const {
        return m_home.filePath(u".config/burrowly-channel/agent-settings.json"_s);
    }

    // The focused object as the screen reader reads it, once it is named as expected.
    QJsonObject waitForFocusNamed(const QString &name) {
        QJsonObject focused;
        (void)AtspiProbe::waitUntil(
            [&] {
                focused = m_probe->focused(ownPid());
                return focused.value(u"name"_s).toString() == name;
            },
            10000);
        return focused;
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"xdg"_s).toUtf8());
        qunsetenv("BURROWLY_CONFIG_PATH");
        qputenv("BURROWLY_CLI_PATH",
                (testsupport::sourceDir() + u"/tools/demo-daemon/dist/src/cli.js"_s).toUtf8());
        m_probe = std::make_unique<AtspiProbe>();
        QVERIFY(m_probe->start(ownEnvironment()));
        // The application joins the bus once something first asks for accessibility, as
        // showing a window does.
        QAccessible::isActive();
        QVERIFY(AtspiProbe::waitUntil(
            [this] {
                for (const QJsonValue &app : m_probe->applications())
                    if (app.toObject().value(u"pid"_s).toInteger() == ownPid())
                        return true;
                return false;
            },
            10000));
    }

    void cleanupTestCase() { m_probe.reset(); }

    void init() {
        m_probe->clearEvents();
        QFile::remove(settingsPath());
    }

    // Every key typed into the API key field and the whole key cleared on save reach the
    // bus only as mask characters, while the base URL next to it is reported as typed.
    void apiKeyNeverReachesTheBus() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isLoading(); }, 30000));
        QVERIFY2(w.errorLabel()->text().isEmpty(), qPrintable(w.errorLabel()->text()));
        QVERIFY(w.modePicker()->isEnabled());
        press(w.modePicker(), Qt::Key_Down);
        QCOMPARE(w.modePicker()->currentText(), customTitle);
        QVERIFY(!w.gatewayFields()->isHidden());

        w.baseUrlField()->setFocus();
        type(w.baseUrlField(), u"https://llm.example"_s);
        w.apiKeyField()->setFocus();
        QVERIFY(!m_probe->waitForEvent([](const QJsonObject &e) { return isFocusOn(e, u"API Key"_s); })
                     .isEmpty());
        type(w.apiKeyField(), typedKey);
        QCOMPARE(w.apiKeyField()->text(), typedKey);

        // The listener does hear the fields: the URL's last character, and one mask
        // character for each key character.
        QVERIFY(!m_probe
                     ->waitForEvent([](const QJsonObject &e) {
                         return e.value(u"event"_s).toString() == u"object:text-changed:insert"_s &&
                                e.value(u"data"_s).toString() == u"e"_s;
                     })
                     .isEmpty());
        const auto keyInserts = [this] {
            QList<QJsonObject> inserts;
            for (const QJsonObject &e : m_probe->events())
                if (e.value(u"event"_s).toString() == u"object:text-changed:insert"_s &&
                    e.value(u"source"_s).toObject().value(u"name"_s).toString() == u"API Key"_s)
                    inserts << e;
            return inserts;
        };
        QVERIFY(AtspiProbe::waitUntil([&] { return keyInserts().size() == typedKey.size(); }, 10000));
        for (const QJsonObject &e : keyInserts()) {
            const QString data = e.value(u"data"_s).toString();
            QCOMPARE(data.size(), 1);
            QVERIFY2(!typedKey.contains(data), qPrintable(describe(e)));
        }

        // What a screen reader finds when it looks at the field itself.
        const QJsonObject focused = m_probe->focused(ownPid());
        QCOMPARE(focused.value(u"name"_s).toString(), u"API Key"_s);
        QCOMPARE(focused.value(u"role"_s).toString(), u"password text"_s);
        for (const QJsonObject &node : AtspiProbe::flatten(m_probe->tree(ownPid())))
            QVERIFY2(!describe(node).contains(u"K3y"_s), qPrintable(describe(node)));

        press(w.apiKeyField(), Qt::Key_Return);
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isSaving() && !w.isVisible(); }, 30000));
        QVERIFY(w.apiKeyField()->text().isEmpty());
        // The clearing after the save is reported, masked.
        QVERIFY(!m_probe
                     ->waitForEvent([](const QJsonObject &e) {
                         return e.value(u"event"_s).toString() == u"object:text-changed:delete"_s &&
                                e.value(u"source"_s).toObject().value(u"name"_s).toString() == u"API Key"_s &&
                                e.value(u"detail2"_s).toInt() == typedKey.size();
                     })
                     .isEmpty());
        for (const QJsonObject &e : m_probe->events()) {
            const QString texts = eventTexts(e);
            QVERIFY2(!texts.contains(u"K3y"_s) && !texts.contains(u"sk-"_s), qPrintable(describe(e)));
        }
    }

    // Return in the picker's open list picks the entry and nothing more; Return in the
    // window afterwards saves the pick.
    void returnInTheOpenPickerOnlyPicks() {
        InboxStoreBridge store;
        DraftSettingsWindowController w(&store);
        w.present();
        QVERIFY(activate(w));
        QVERIFY(AtspiProbe::waitUntil([&] { return !w.isLoading(); }, 30000));
        QComboBox *picker = w.modePicker();
        QCOMPARE(QApplication::focusWidget(), picker);
        press(picker, Qt::Key_F4);
        QVERIFY(AtspiProbe::waitUntil([&] { return picker->view()->isVisible(); }));
        press(picker->view(), Qt::Key_Down);
        press(picker->view(), Qt::Key_Return);
        QVERIFY(AtspiProbe::waitUntil([&] { return !picker->view()->isVisible(); }));
        QCOMPARE(picker->currentText(), customTitle);
        QVERIFY(!w.isSaving());
        QVERIFY(w.isVisible());
        QVERIFY(!w.gatewayFields()->isHidden());
        QVERIFY(!QFile::exists(settingsPath()));

        // Return in the window saves what was picked, with the URL typed next; Escape in
        // the open list only closes the list.
        press(picker, Qt::Key_F4);
        QVERIFY(AtspiProbe::waitUntil([&] { return picker->view()->isVisible(); }));
        press(picker->view(), Qt::Key_Escape);
        QVERIFY(AtspiProbe::waitUntil([&] { return !picker->view()->isVisible(); }));
        QTest::qWait(SettingsModePicker::listKeyGraceMs);
        QVERIFY(w.isVisible());
        QCOMPARE(picker->currentText(), customTitle);
        w.baseUrlField()->setFocus();
        type(w.baseUrlField(), u"https://llm.example"_s);
        w.apiKeyField()->setFocus();
        type(w.apiKeyField(), typedKey);
        press(w.apiKeyField(), Qt::Key_Return);
        QVERIFY2(AtspiProbe::waitUntil([&] { return !w.isSaving() && !w.isVisible(); }, 30000),
                 qPrintable(w.errorLabel()->text()));
        QCOMPARE(QJsonDocument::fromJson(testsupport::readFile(settingsPath())).object().value(u"mode"_s),
                 u"custom"_s);
    }
};

// The test runs twice over: started plainly, it brings up the private desktop and the
// accessibility bus and runs itself again inside it with the same arguments, so that
// every test function also runs alone.
int main(int argc, char **argv) {
    if (!qEnvironmentVariableIsSet(insideDesktopVariable)) {
        QCoreApplication app(argc, argv);
        DesktopStack stack(DesktopStack::Options{true, true, false, true});
        if (!stack.start()) {
            qCritical("desktop: %s", qPrintable(stack.errorString()));
            return 1;
        }
        AccessibilityBus a11y(stack.environment());
        if (!a11y.start() || !a11y.setScreenReaderEnabled(true)) {
            qCritical("accessibility bus: %s", qPrintable(a11y.errorString()));
            return 1;
        }
        QProcessEnvironment env = stack.environment();
        env.insert(QString::fromLatin1(insideDesktopVariable), u"1"_s);
        env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        QProcess inside;
        inside.setProcessEnvironment(env);
        inside.setProcessChannelMode(QProcess::ForwardedChannels);
        inside.start(QCoreApplication::applicationFilePath(), app.arguments().mid(1));
        if (!inside.waitForStarted(10000))
            return 1;
        inside.waitForFinished(-1);
        return inside.exitStatus() == QProcess::NormalExit ? inside.exitCode() : 1;
    }
    QApplication app(argc, argv);
    TestAccessibility test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_Accessibility.moc"
