#include "DesktopSession.h"
#include "IconContrast.h"
#include "PlasmaSession.h"
#include "TextWindow.h"

#include <QDBusInterface>
#include <QDBusVariant>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

const QString inboxTitle = u"Burrowly Inbox"_s;
const QString petTitle = u"Burrowly Pet"_s;
const QString bubbleTitle = u"Burrowly Bubble"_s;
const QString otherTitle = u"Other Application"_s;

// The other application, a native Wayland window.
class OtherApplication : public TextWindow {
public:
    explicit OtherApplication(const PlasmaSession &session)
        : TextWindow(session.environment(), otherTitle, QStringLiteral(BURROWLY_TEST_SUPPORT_DIR)) {}
};

// Waits until KWin reports the window of that caption in a state `wanted` accepts (an
// empty object when no such window is managed).
template <typename Predicate>
QJsonObject waitForWindow(PlasmaSession &session, const QString &caption, Predicate wanted,
                          int timeoutMs = 20000) {
    const QDeadlineTimer deadline(timeoutMs);
    QJsonObject window;
    do {
        window = session.window(caption);
        if (wanted(window))
            return window;
        QTest::qWait(300);
    } while (!deadline.hasExpired());
    return window;
}

bool shown(const QJsonObject &window) {
    return !window.isEmpty() && !window.value(u"hidden"_s).toBool() && !window.value(u"minimized"_s).toBool();
}

QString describe(const QJsonObject &window) {
    return window.isEmpty() ? u"no such window"_s
                            : QString::fromUtf8(QJsonDocument(window).toJson(QJsonDocument::Compact));
}

} // namespace

// The companion in a real KDE Plasma 5.27 session (kwin_wayland with XWayland,
// plasmashell with its panel and tray).
class TestPlasmaSession : public QObject {
    Q_OBJECT

    std::unique_ptr<PlasmaSession> m_session;

    bool startSession(PlasmaSession::Look look = PlasmaSession::Look::breeze) {
        m_session = std::make_unique<PlasmaSession>(look);
        if (m_session->start())
            return true;
        qWarning("%s", qPrintable(m_session->errorString()));
        return false;
    }

    // The companion's tray item once Plasma's watcher lists it: the companion is up.
    std::optional<TrayItem> waitForTrayItem(int timeoutMs = 30000) {
        const QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            QDBusInterface watcher(u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                                   u"org.kde.StatusNotifierWatcher"_s, m_session->bus());
            for (const QString &entry : watcher.property("RegisteredStatusNotifierItems").toStringList()) {
                const TrayItem item = TrayItem::fromRegistration(m_session->bus(), entry);
                if (item.title() == u"Burrowly Channel"_s)
                    return item;
            }
            QTest::qWait(300);
        }
        QDBusInterface watcher(u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                               u"org.kde.StatusNotifierWatcher"_s, m_session->bus());
        qWarning() << "watcher" << watcher.isValid() << watcher.property("RegisteredStatusNotifierItems")
                   << watcher.property("IsStatusNotifierHostRegistered");
        for (const QString &entry : watcher.property("RegisteredStatusNotifierItems").toStringList())
            qWarning() << entry << TrayItem::fromRegistration(m_session->bus(), entry).title();
        return std::nullopt;
    }

    // The other application, focused and active, as the user left it.
    bool focusOtherApplication(OtherApplication &window) {
        if (!window.waitForLine(u"ready"_s))
            return false;
        return waitForWindow(*m_session, otherTitle,
                             [](const QJsonObject &w) { return w.value(u"active"_s).toBool(); })
            .value(u"active"_s)
            .toBool();
    }

    void saveScreen(const QString &name) {
        const QString dir = qEnvironmentVariable("BURROWLY_SCREENSHOT_DIR", u"/tmp"_s);
        m_session->screenshot(u"%1/plasma-%2.png"_s.arg(dir, name));
    }

private Q_SLOTS:
    void cleanup() { m_session.reset(); }

    // KWin's own input reaches the focused native window: the ground the other cases
    // stand on.
    void typedKeysReachTheFocusedWaylandWindow() {
        QVERIFY(startSession());
        OtherApplication window(*m_session);
        QVERIFY(focusOtherApplication(window));
        QVERIFY(m_session->typeText(u"burrowly"_s));
        QVERIFY2(window.waitForLine(u"burrowly"_s), qPrintable(window.lastText()));
    }

    // Ctrl+Alt+P shows the inbox (on every desktop) and hides it again while a native
    // Wayland window has the focus: the key goes through KDE's shortcut service, not an
    // X11 grab.
    void hotKeyTogglesTheInboxOverANativeWindow() {
        QVERIFY(startSession());
        OtherApplication window(*m_session);
        QVERIFY(focusOtherApplication(window));
        CompanionProcess companion(m_session->environment());
        QVERIFY(companion.start({u"--ui"_s}));
        QVERIFY2(waitForTrayItem(), companion.standardError().constData());
        QVERIFY(waitForWindow(*m_session, otherTitle,
                              [](const QJsonObject &w) { return w.value(u"active"_s).toBool(); })
                    .value(u"active"_s)
                    .toBool());

        QVERIFY(m_session->pressKeys({u"ctrl"_s, u"alt"_s, u"p"_s}));
        const QJsonObject inbox = waitForWindow(*m_session, inboxTitle, shown);
        if (!shown(inbox))
            saveScreen(u"hotkey-show"_s);
        QVERIFY2(shown(inbox),
                 qPrintable(describe(inbox) + u"\n"_s + QString::fromUtf8(companion.standardError())));
        // Like the pet, the inbox window follows the user to every desktop.
        QVERIFY2(waitForWindow(*m_session, inboxTitle,
                               [](const QJsonObject &w) { return w.value(u"onAllDesktops"_s).toBool(); })
                     .value(u"onAllDesktops"_s)
                     .toBool(),
                 qPrintable(describe(m_session->window(inboxTitle))));
        // Nothing of the key reached the text field.
        QVERIFY(!window.waitForLine(u"p"_s, 500));

        QVERIFY(m_session->pressKeys({u"ctrl"_s, u"alt"_s, u"p"_s}));
        const QJsonObject hidden =
            waitForWindow(*m_session, inboxTitle, [](const QJsonObject &w) { return !shown(w); });
        QVERIFY2(!shown(hidden), qPrintable(describe(hidden)));
    }

    // The pet as KWin has it: on every desktop, out of the taskbar, above the others and
    // not asking for attention; again after it was hidden and shown.
    void petOnEveryDesktopWithoutTaskbarEntry() {
        QVERIFY(startSession());
        CompanionProcess companion(m_session->environment());
        QVERIFY(companion.start({u"--ui"_s, u"--toggle-pet"_s}));
        const auto petAsWanted = [](const QJsonObject &w) {
            return shown(w) && w.value(u"onAllDesktops"_s).toBool() && w.value(u"skipTaskbar"_s).toBool() &&
                   w.value(u"keepAbove"_s).toBool() && !w.value(u"demandsAttention"_s).toBool();
        };
        QJsonObject pet = waitForWindow(*m_session, petTitle, petAsWanted);
        QVERIFY2(petAsWanted(pet), qPrintable(describe(pet)));
        // Still so a little later: KWin's attention mark comes after the window appears.
        QTest::qWait(1500);
        pet = m_session->window(petTitle);
        QVERIFY2(petAsWanted(pet), qPrintable(describe(pet)));

        for (int toggle = 0; toggle < 2; ++toggle) {
            QProcess again;
            again.setProcessEnvironment(m_session->environment());
            again.start(QString::fromLocal8Bit(qgetenv("BURROWLY_COMPANION")),
                        {u"--open"_s, u"--toggle-pet"_s});
            QVERIFY(again.waitForFinished(15000));
            if (toggle == 0)
                QVERIFY(!shown(
                    waitForWindow(*m_session, petTitle, [](const QJsonObject &w) { return !shown(w); })));
        }
        pet = waitForWindow(*m_session, petTitle, petAsWanted);
        QVERIFY2(petAsWanted(pet), qPrintable(describe(pet)));
    }

    // A notify line makes the pet speak while another application is active: the bubble
    // is shown (KWin hides utility windows of inactive applications), above, and the
    // other application keeps the focus.
    void notifyShowsTheBubbleWhileAnotherApplicationIsActive() {
        QVERIFY(startSession());
        OtherApplication window(*m_session);
        QVERIFY(focusOtherApplication(window));
        CompanionProcess companion(m_session->environment());
        QVERIFY(companion.start({u"--daemon"_s, u"--toggle-pet"_s}));
        QVERIFY(waitForTrayItem());
        // The pet is on, whatever the flag did for the daemon.
        if (!shown(waitForWindow(*m_session, petTitle, shown, 5000))) {
            QProcess toggle;
            toggle.setProcessEnvironment(m_session->environment());
            toggle.start(QString::fromLocal8Bit(qgetenv("BURROWLY_COMPANION")),
                         {u"--open"_s, u"--toggle-pet"_s});
            QVERIFY(toggle.waitForFinished(15000));
        }
        QVERIFY(shown(waitForWindow(*m_session, petTitle, shown)));
        QVERIFY(waitForWindow(*m_session, otherTitle,
                              [](const QJsonObject &w) { return w.value(u"active"_s).toBool(); })
                    .value(u"active"_s)
                    .toBool());

        companion.writeLine(
            R"({"cmd":"notify","id":"p1","title":"小林","body":"@你 看一下","inboxItemId":"item-1"})");
        const QJsonObject bubble = waitForWindow(*m_session, bubbleTitle, shown);
        saveScreen(u"bubble"_s);
        QVERIFY2(shown(bubble), qPrintable(describe(bubble)));
        QVERIFY2(bubble.value(u"notification"_s).toBool() && bubble.value(u"keepAbove"_s).toBool(),
                 qPrintable(describe(bubble)));
        // A second later it is still there, and the user's application is still the active one.
        QTest::qWait(1000);
        QVERIFY2(shown(m_session->window(bubbleTitle)), qPrintable(describe(m_session->window(bubbleTitle))));
        const QJsonObject other = m_session->window(otherTitle);
        QVERIFY2(other.value(u"active"_s).toBool(), qPrintable(describe(other)));
    }

    // Breeze Twilight: a dark panel with light windows. The tray icon the companion
    // offers reads on the panel Plasma really draws.
    void trayIconReadsOnBreezeTwilight() {
        QVERIFY(startSession(PlasmaSession::Look::breezeTwilight));
        CompanionProcess companion(m_session->environment());
        QVERIFY(companion.start({u"--ui"_s}));
        const std::optional<TrayItem> item = waitForTrayItem();
        QVERIFY(item);
        const QString shot = QDir::temp().filePath(
            u"burrowly-plasma-twilight-%1.png"_s.arg(QCoreApplication::applicationPid()));
        QVERIFY(m_session->screenshot(shot));
        const QImage screen(shot);
        QFile::remove(shot);
        QVERIFY(!screen.isNull());
        // The panel along the bottom edge, between the launcher and the tray.
        const QColor panel = screen.pixelColor(screen.width() / 2, screen.height() - 6);
        QVERIFY2(iconcontrast::luminance(panel) < 0.1, qPrintable(panel.name()));
        const QList<QImage> icons = item->iconPixmaps();
        QVERIFY(!icons.isEmpty());
        for (const QImage &icon : icons) {
            const double share = iconcontrast::shareReadable(icon, panel);
            QVERIFY2(share >= 0.4,
                     qPrintable(u"%1 px on %2: %3"_s.arg(icon.width()).arg(panel.name()).arg(share)));
        }
    }
};

int main(int argc, char *argv[]) {
    QCoreApplication app(argc, argv);
    if (!PlasmaSession::available()) {
        // CTest reads this exit code as "skipped" (SKIP_RETURN_CODE).
        fputs("KDE Plasma is not installed: no Plasma session to test in\n", stderr);
        return 77;
    }
    TestPlasmaSession test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_PlasmaSession.moc"
