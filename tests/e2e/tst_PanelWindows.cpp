// The floating inbox window and the drafting-agent settings window on a real X server
// with openbox, on a small 1024 × 576 screen: where the window lands, what a click and a
// drag on its background do, and what the settings window's frame lets the user do.
#include "DesktopTestMain.h"
#include "StateHome.h"

#include "store/InboxStoreBridge.h"
#include "store/Preferences.h"
#include "ui/inbox/FloatingInboxWindow.h"
#include "ui/inbox/InboxPanelFooter.h"
#include "ui/inbox/InboxPanelHeader.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/inbox/InboxWindowController.h"
#include "ui/settings/DraftSettingsWindowController.h"
#include "ui/theme/PillButton.h"
#include "ui/theme/TruncatingLabel.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScreen>

using namespace Qt::StringLiterals;

namespace {

QString runX(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

void xdotool(const QStringList &arguments) {
    runX(u"xdotool"_s, arguments);
}

QStringList at(const QPoint &point) {
    return {QString::number(point.x()), QString::number(point.y())};
}

// Where the X server has the window now, as the window manager placed it.
QRect onScreen(QWidget *window) {
    const QString shell =
        runX(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, QString::number(window->winId())});
    QHash<QString, int> values;
    for (const QString &line : shell.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).toInt());
    }
    return QRect(values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s),
                 values.value(u"HEIGHT"_s));
}

// The window manager's word on a window, from one of its properties.
QString windowProperty(QWidget *window, const QString &name) {
    return runX(u"xprop"_s, {u"-id"_s, QString::number(window->winId()), name});
}

} // namespace

class TestPanelWindows : public QObject {
    Q_OBJECT

    static QRect available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

    // Shows the window and waits until the window manager has put it where it stays.
    static void showAndSettle(InboxWindowController &controller) {
        controller.show();
        QVERIFY(QTest::qWaitForWindowExposed(controller.window(), 15000));
        QTRY_COMPARE(onScreen(controller.window()).topLeft(), controller.window()->pos());
    }

private Q_SLOTS:
    void theScreenIsSmallerThanTheWindow() {
        QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(1024, 576));
        QVERIFY(available().height() < FloatingInboxWindow::windowHeight);
    }

    // Taller than the screen, the window keeps its top 12 below the top of the area, so
    // the title and every header button stay within reach, wherever it was left.
    void aSmallScreenKeepsTheHeaderInReach_data() {
        QTest::addColumn<bool>("hasStored");
        QTest::addColumn<QPoint>("stored");
        QTest::newRow("first placement") << false << QPoint();
        QTest::newRow("left low on the screen") << true << QPoint(100, 400);
        QTest::newRow("left above the screen") << true << QPoint(100, -300);
    }

    void aSmallScreenKeepsTheHeaderInReach() {
        QFETCH(bool, hasStored);
        QFETCH(QPoint, stored);
        StateHome home;
        InboxStoreBridge store;
        if (hasStored) {
            store.preferences().setValue(InboxWindowController::windowXKey, double(stored.x()));
            store.preferences().setValue(InboxWindowController::windowYKey, double(stored.y()));
        }
        InboxWindowController controller(&store, nullptr);
        showAndSettle(controller);
        const QRect placed = onScreen(controller.window());
        QCOMPARE(placed.top(), available().top() + InboxWindowController::screenMargin);
        QVERIFY(placed.right() <= available().right() - InboxWindowController::screenMargin);
        PillButton *close = controller.viewController()->header()->closeButton();
        QVERIFY(close);
        const QRect closeOnScreen(close->mapToGlobal(QPoint(0, 0)), close->size());
        QVERIFY(available().contains(closeOnScreen));
    }

    // A click on the background with no time between press and release (a touchpad tap)
    // leaves the window where it is, also when the pointer moves on afterwards; pressing,
    // moving and releasing still drags it.
    void aClickWithoutPressTimeDoesNotStartAMove() {
        StateHome home;
        InboxStoreBridge store;
        InboxWindowController controller(&store, nullptr);
        showAndSettle(controller);
        const QRect before = onScreen(controller.window());
        TruncatingLabel *footer = controller.viewController()->footer()->label();
        const QPoint spot = footer->mapToGlobal(QPoint(12, footer->height() / 2));
        QVERIFY(before.contains(spot));

        xdotool(QStringList{u"mousemove"_s} + at(spot) + QStringList{u"click"_s, u"1"_s});
        QTest::qWait(300);
        xdotool(QStringList{u"mousemove"_s} + at(spot - QPoint(200, 150)));
        QTest::qWait(500);
        xdotool(QStringList{u"mousemove"_s} + at(spot - QPoint(250, 100)));
        QTest::qWait(300);
        QCOMPARE(onScreen(controller.window()), before);
        QVERIFY(controller.isVisible());

        // A hand moves the pointer in many small steps; the window manager takes over the
        // pointer a moment after the move starts.
        xdotool(QStringList{u"mousemove"_s} + at(spot));
        xdotool({u"mousedown"_s, u"1"_s});
        for (int step = 1; step <= 20; ++step) {
            xdotool(QStringList{u"mousemove"_s} + at(spot + QPoint(-10 * step, 0)));
            QTest::qWait(30);
        }
        xdotool({u"mouseup"_s, u"1"_s});
        QTRY_VERIFY(onScreen(controller.window()).left() < before.left() - 100);
        QCOMPARE(onScreen(controller.window()).top(), before.top());
    }

    // Title bar and close button only: the window asks for no minimise or maximise
    // button or function. Openbox still lets its window menu minimise any window; after
    // that the gear (present()) brings the window back, active.
    void settingsWindowOffersCloseOnlyAndComesBack() {
        StateHome home;
        InboxStoreBridge store;
        DraftSettingsWindowController window(&store);
        window.present();
        QVERIFY(QTest::qWaitForWindowExposed(&window, 15000));
        QTRY_VERIFY(
            windowProperty(&window, u"_NET_WM_ALLOWED_ACTIONS"_s).contains(u"_NET_WM_ACTION_CLOSE"_s));
        const QString actions = windowProperty(&window, u"_NET_WM_ALLOWED_ACTIONS"_s);
        QVERIFY2(!actions.contains(u"MAXIMIZE"_s), qPrintable(actions));
        // flags, functions, decorations: minimise is 0x08 and maximise 0x10 among the
        // functions, 0x20 and 0x40 among the decorations.
        const QString motif = windowProperty(&window, u"_MOTIF_WM_HINTS"_s);
        const QStringList fields = motif.section(u'=', 1).split(u',');
        QVERIFY2(fields.size() >= 3, qPrintable(motif));
        bool ok = false;
        const uint functions = fields.at(1).trimmed().toUInt(&ok, 16);
        QVERIFY(ok);
        const uint decorations = fields.at(2).trimmed().toUInt(&ok, 16);
        QVERIFY(ok);
        QVERIFY2(!(functions & 0x1) && !(functions & 0x18), qPrintable(motif));
        QVERIFY2(!(decorations & 0x1) && !(decorations & 0x60), qPrintable(motif));

        xdotool({u"windowminimize"_s, QString::number(window.winId())});
        QTRY_VERIFY(windowProperty(&window, u"WM_STATE"_s).contains(u"Iconic"_s));
        window.present();
        QTRY_VERIFY(windowProperty(&window, u"WM_STATE"_s).contains(u"Normal"_s));
        QTRY_VERIFY(window.isActiveWindow());
        QVERIFY(!window.isMinimized());
    }
};

BURROWLY_DESKTOP_TEST_MAIN(TestPanelWindows, 1024, 576)
#include "tst_PanelWindows.moc"
