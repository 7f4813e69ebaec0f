#include "DesktopSession.h"
#include "StatusNotifierWatcher.h"

#include <QDeadlineTimer>
#include <QSettings>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {
const QString petTitle = u"Burrowly Pet"_s;
const QString bubbleTitle = u"Burrowly Bubble"_s;
const QString popoverTitle = u"Burrowly Inbox"_s;
// 28 from the right and bottom of the 1280 x 800 screen.
const QRect defaultPlace(1280 - 94 - 28, 800 - 94 - 28, 94, 94);
} // namespace

// The real companion's desktop pet under Xvfb and openbox, driven with xdotool.
class TestPet : public QObject {
    Q_OBJECT

    std::unique_ptr<DesktopStack> m_stack;

    QString preferencesPath() const {
        return m_stack->homeDir() + u"/.config/burrowly-channel/companion.conf"_s;
    }
    void setPreference(const QString &key, const QVariant &value) {
        QSettings(preferencesPath(), QSettings::IniFormat).setValue(key, value);
    }
    QPoint savedOrigin() const {
        const QSettings settings(preferencesPath(), QSettings::IniFormat);
        return QPoint(qRound(settings.value(u"burrowly.petOriginX"_s, -1).toDouble()),
                      qRound(settings.value(u"burrowly.petOriginY"_s, -1).toDouble()));
    }
    std::optional<QRect> pet() const { return desktop::windowGeometry(*m_stack, petTitle); }

    // The notifier mode by default: the whole interface, and no window of its own at start
    // (an --ui launch on this desktop, which has no tray, shows the inbox window).
    bool startWithPet(CompanionProcess &companion, const QStringList &arguments = {u"--daemon"_s}) {
        setPreference(u"burrowly.showDesktopPet"_s, true);
        if (companion.start(arguments) && desktop::waitForWindow(*m_stack, petTitle))
            return true;
        // A pet that never shows is rare and timing-bound: keep what the companion said and
        // what became of its windows.
        const QString windows = desktop::run(
            *m_stack, u"sh"_s,
            {u"-c"_s,
             u"for w in $(xdotool search --pid %1); do xwininfo -id $w | grep -E 'xwininfo|Map State'; "
             u"xprop -id $w _NET_WM_STATE WM_STATE; done"_s.arg(companion.pid())});
        qWarning("no pet window; companion's standard error:\n%s\nits windows:\n%s",
                 companion.standardError().constData(), qPrintable(windows));
        return false;
    }

    void xdotool(const QStringList &arguments) { desktop::xdotool(*m_stack, arguments); }
    QString petId() const {
        const QStringList ids = desktop::visibleWindows(*m_stack, petTitle);
        return ids.size() == 1 ? ids.first() : QString();
    }
    QString xprop(const QString &id, const QStringList &properties) const {
        return desktop::run(*m_stack, u"xprop"_s, QStringList{u"-id"_s, id} + properties);
    }
    void saveShot(const QString &name) const {
        const QString dir = qEnvironmentVariable("BURROWLY_SCREENSHOT_DIR");
        if (!dir.isEmpty())
            desktop::screenshot(*m_stack).save(dir + u'/' + name);
    }
    // Pixels of a strip along the pet's top edge, outside the mascot's drawing, that are
    // pure black: all of them when the window shows its transparent pixels as black.
    double blackShare(const QRect &pet) const {
        const QImage screen = desktop::screenshot(*m_stack);
        int black = 0;
        int all = 0;
        for (int y = pet.top() + 1; y < pet.top() + 6; ++y) {
            for (int x = pet.left() + 1; x < pet.left() + 30; ++x) {
                ++all;
                if ((screen.pixel(x, y) & 0xFFFFFF) == 0)
                    ++black;
            }
        }
        return all ? double(black) / all : 0;
    }
    // Presses at `from`, moves the pointer through `through` and lets go, with `held`
    // (a key such as "alt") down all the while.
    void pressAndMove(const QPoint &from, const QList<QPoint> &through, const QString &held = {}) {
        xdotool(QStringList{u"mousemove"_s} + at(from));
        if (!held.isEmpty())
            xdotool({u"keydown"_s, held});
        xdotool({u"mousedown"_s, u"1"_s});
        for (const QPoint &p : through)
            xdotool(QStringList{u"mousemove"_s} + at(p));
        xdotool({u"mouseup"_s, u"1"_s});
        if (!held.isEmpty())
            xdotool({u"keyup"_s, held});
    }
    static QStringList at(const QPoint &p) { return {QString::number(p.x()), QString::number(p.y())}; }

private Q_SLOTS:
    void init() {
        m_stack = std::make_unique<DesktopStack>();
        QVERIFY2(m_stack->start(), qPrintable(m_stack->errorString()));
    }
    void cleanup() { m_stack.reset(); }

    // First shown 28 from the right and bottom, saved there, floating above other windows
    // on every desktop.
    void defaultPlaceIsSaved() {
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), defaultPlace.topLeft(), 5000);

        const QString id = desktop::visibleWindows(*m_stack, petTitle).first();
        const QString props =
            desktop::run(*m_stack, u"xprop"_s, {u"-id"_s, id, u"_NET_WM_DESKTOP"_s, u"_NET_WM_STATE"_s});
        QVERIFY2(props.contains(u"_NET_WM_DESKTOP(CARDINAL) = 4294967295"_s), qPrintable(props));
        QVERIFY2(props.contains(u"_NET_WM_STATE_ABOVE"_s), qPrintable(props));
    }

    // A press that moves 4 or fewer pixels is a click and opens the inbox above the pet;
    // one that moves further drags the pet by what the pointer did after the threshold,
    // and a release over the edge snaps it back inside.
    void clickDragAndClamp() {
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);
        const QPoint centre = defaultPlace.center();

        pressAndMove(centre, {centre + QPoint(3, 0)});
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle));
        const std::optional<QRect> popover = desktop::windowGeometry(*m_stack, popoverTitle);
        QVERIFY(popover);
        QCOMPARE(popover->bottom() + 1 + 6, defaultPlace.top());
        QCOMPARE(pet(), std::optional<QRect>(defaultPlace));
        // A click elsewhere closes the popover.
        xdotool({u"mousemove"_s, u"100"_s, u"100"_s, u"click"_s, u"1"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle, false));

        pressAndMove(centre, {centre + QPoint(2, 0), centre + QPoint(-100, -100)});
        const QRect dragged = defaultPlace.translated(-102, -100);
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(dragged), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), dragged.topLeft(), 5000);
        QVERIFY(desktop::visibleWindows(*m_stack, popoverTitle).isEmpty());

        pressAndMove(dragged.center(), {QPoint(1279, dragged.center().y())});
        const QRect snapped(1280 - 94 - 8, dragged.y(), 94, 94);
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(snapped), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), snapped.topLeft(), 5000);
    }

    // The fourth entry of the right-click menu puts the pet back at its default place.
    void contextMenuResetsThePlace() {
        setPreference(u"burrowly.petOriginX"_s, 300.0);
        setPreference(u"burrowly.petOriginY"_s, 300.0);
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(QRect(300, 300, 94, 94)), 5000);

        const auto visibleWindows = [&] {
            return desktop::run(
                       *m_stack, u"xdotool"_s,
                       {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(companion.pid())})
                .split(u'\n', Qt::SkipEmptyParts)
                .size();
        };
        const qsizetype shown = visibleWindows();
        xdotool({u"mousemove"_s, u"347"_s, u"347"_s, u"click"_s, u"3"_s});
        // The keys go to the menu once it is up: one more window of the companion's.
        QTRY_VERIFY_WITH_TIMEOUT(visibleWindows() > shown, 5000);
        for (int i = 0; i < 4; ++i)
            xdotool({u"key"_s, u"Down"_s});
        xdotool({u"key"_s, u"Return"_s});
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), defaultPlace.topLeft(), 5000);
    }

    // In the top-left corner the bubble goes below the pet and 12 in from the left edge;
    // clicking it opens the inbox below the pet.
    void bubbleInTheCorner() {
        setPreference(u"burrowly.petOriginX"_s, 8.0);
        setPreference(u"burrowly.petOriginY"_s, 8.0);
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(QRect(8, 8, 94, 94)), 5000);

        companion.writeLine(
            R"({"cmd":"notify","id":"n1","title":"小林 @ 了你","body":"周五能发版吗？","inboxItemId":"item-001"})");
        QVERIFY(desktop::waitForWindow(*m_stack, bubbleTitle));
        QTRY_COMPARE_WITH_TIMEOUT(desktop::windowGeometry(*m_stack, bubbleTitle),
                                  std::optional<QRect>(QRect(12, 8 + 94 + 6, 236, 64)), 5000);

        xdotool({u"mousemove"_s, u"120"_s, u"140"_s, u"click"_s, u"1"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, bubbleTitle, false));
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle));
        const std::optional<QRect> popover = desktop::windowGeometry(*m_stack, popoverTitle);
        QVERIFY(popover);
        QCOMPARE(popover->top(), 8 + 94 + 6);
    }

    // Hovering the pet shows its tool tip although the pet is never the active window.
    void toolTipOnHover() {
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);
        xdotool({u"mousemove"_s, u"640"_s, u"400"_s});
        QTest::qWait(200);
        QVERIFY(desktop::visibleWindowsOfType(*m_stack, companion.pid(), u"_NET_WM_WINDOW_TYPE_TOOLTIP"_s)
                    .isEmpty());
        xdotool(QStringList{u"mousemove"_s} + at(defaultPlace.center()));
        xdotool(QStringList{u"mousemove"_s} + at(defaultPlace.center() + QPoint(2, 1)));
        QTRY_VERIFY_WITH_TIMEOUT(
            !desktop::visibleWindowsOfType(*m_stack, companion.pid(), u"_NET_WM_WINDOW_TYPE_TOOLTIP"_s)
                 .isEmpty(),
            5000);
        saveShot(u"pet-tooltip.png"_s);
        const QStringList tips =
            desktop::visibleWindowsOfType(*m_stack, companion.pid(), u"_NET_WM_WINDOW_TYPE_TOOLTIP"_s);
        const std::optional<QRect> tip = desktop::geometry(*m_stack, tips.first());
        QVERIFY(tip);
        // Next to the pointer, so over or by the pet.
        QVERIFY2(tip->adjusted(-60, -60, 60, 60).contains(defaultPlace.center()),
                 qPrintable(u"%1,%2"_s.arg(tip->x()).arg(tip->y())));
    }

    // The pet and its bubble stay out of the taskbar and the pager, float above, sit on
    // every desktop, and offer the window manager no move and no resize.
    void windowStateAtoms() {
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        companion.writeLine(R"({"cmd":"notify","id":"n1","title":"小林","body":"在吗","inboxItemId":"x"})");
        QVERIFY(desktop::waitForWindow(*m_stack, bubbleTitle));
        for (const QString &title : {petTitle, bubbleTitle}) {
            const QStringList ids = desktop::visibleWindows(*m_stack, title);
            QCOMPARE(ids.size(), 1);
            QString props;
            QTRY_VERIFY_WITH_TIMEOUT(
                (props = xprop(ids.first(), {u"_NET_WM_STATE"_s})).contains(u"_NET_WM_STATE_SKIP_TASKBAR"_s),
                5000);
            QVERIFY2(props.contains(u"_NET_WM_STATE_SKIP_PAGER"_s), qPrintable(props));
            QVERIFY2(props.contains(u"_NET_WM_STATE_ABOVE"_s), qPrintable(props));
            const QString desktopHint = xprop(ids.first(), {u"_NET_WM_DESKTOP"_s});
            QVERIFY2(desktopHint.contains(u"4294967295"_s), qPrintable(desktopHint));
            // Flags (functions and decorations), then no functions and no decorations.
            const QString motif = xprop(ids.first(), {u"_MOTIF_WM_HINTS"_s});
            QVERIFY2(motif.contains(u"= 0x3, 0x0, 0x0"_s), qPrintable(motif));
            // What openbox makes of it: no move and no resize among the allowed actions.
            const QString allowed = xprop(ids.first(), {u"_NET_WM_ALLOWED_ACTIONS"_s});
            QVERIFY2(!allowed.contains(u"_NET_WM_ACTION_MOVE"_s), qPrintable(allowed));
            QVERIFY2(!allowed.contains(u"_NET_WM_ACTION_RESIZE"_s), qPrintable(allowed));
        }
    }

    // openbox's Alt+drag leaves the pet where it is; a window that another client moves
    // anyway is saved where it ends up, and the next drag starts from there.
    void windowManagerMoves() {
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);
        const QPoint centre = defaultPlace.center();
        pressAndMove(centre, {centre - QPoint(200, 200)}, u"alt"_s);
        QTest::qWait(500);
        QCOMPARE(pet(), std::optional<QRect>(defaultPlace));
        QCOMPARE(savedOrigin(), defaultPlace.topLeft());

        xdotool({u"windowmove"_s, petId(), u"400"_s, u"300"_s});
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(QRect(400, 300, 94, 94)), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), QPoint(400, 300), 5000);
        const QPoint moved(447, 347);
        pressAndMove(moved, {moved + QPoint(2, 0), moved + QPoint(52, 0)});
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(QRect(450, 300, 94, 94)), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), QPoint(450, 300), 5000);
    }

    // The compositor stops and starts again while the pet is shown: without it the pet is
    // cut to its drawing (its transparent pixels would show black: the root behind is
    // black too here, so the shape is what tells), with it the window is whole again and
    // its transparent corners show what lies behind.
    void compositorStopsAndStarts() {
        QVERIFY2(m_stack->startCompositor(), qPrintable(m_stack->errorString()));
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);
        // The floating inbox window too, with its rounded corners.
        xdotool({u"key"_s, u"ctrl+alt+p"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle));
        const QString inboxWindow = desktop::visibleWindows(*m_stack, popoverTitle).first();
        const auto shapedWindow = [&](const QString &id) {
            return !desktop::run(*m_stack, u"xwininfo"_s, {u"-id"_s, id, u"-shape"_s})
                        .contains(u"No window shape defined"_s);
        };
        const auto shaped = [&] { return shapedWindow(petId()) && shapedWindow(inboxWindow); };
        const auto whole = [&] { return !shapedWindow(petId()) && !shapedWindow(inboxWindow); };
        // The compositor may take its selection after the companion has looked for it: the
        // windows follow it when it does.
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(blackShare(defaultPlace), 0.0, 5000);

        m_stack->stopCompositor();
        QTRY_VERIFY_WITH_TIMEOUT(shaped(), 5000);
        saveShot(u"pet-no-compositor.png"_s);

        QVERIFY2(m_stack->startCompositor(), qPrintable(m_stack->errorString()));
        QTRY_VERIFY_WITH_TIMEOUT(whole(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(blackShare(defaultPlace), 0.0, 5000);
        saveShot(u"pet-compositor-back.png"_s);
        QVERIFY(companion.isRunning());
    }

    // With the popover open at the tray, one click on the pet moves it to the pet, and one
    // click on the bubble opens it at the pet on the announced item.
    void oneClickWithThePopoverOpen() {
        StatusNotifierWatcher watcher(m_stack->bus());
        QVERIFY(watcher.start());
        CompanionProcess companion(m_stack->environment());
        QVERIFY(startWithPet(companion));
        const std::optional<QString> registered = watcher.waitForFirstItem(15000);
        QVERIFY(registered);
        const TrayItem item = TrayItem::fromRegistration(m_stack->bus(), *registered);
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(defaultPlace), 5000);

        const auto openAtTray = [&] {
            xdotool({u"mousemove"_s, u"200"_s, u"100"_s});
            if (!item.activate() || !desktop::waitForWindow(*m_stack, popoverTitle))
                return false;
            // Mapped is not yet open: the popup takes the pointer a moment later.
            QTest::qWait(300);
            const std::optional<QRect> popover = desktop::windowGeometry(*m_stack, popoverTitle);
            return popover && popover->top() < 200;
        };
        const auto shownAtThePet = [&] {
            const QDeadlineTimer deadline(5000);
            while (!deadline.hasExpired()) {
                const std::optional<QRect> popover = desktop::windowGeometry(*m_stack, popoverTitle);
                if (popover && popover->bottom() + 1 + 6 == defaultPlace.top())
                    return true;
                QTest::qWait(50);
            }
            return false;
        };
        QVERIFY(openAtTray());
        xdotool(QStringList{u"mousemove"_s} + at(defaultPlace.center()));
        xdotool({u"click"_s, u"1"_s});
        QVERIFY2(shownAtThePet(), companion.standardError().constData());

        xdotool({u"key"_s, u"Escape"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle, false));
        QVERIFY(openAtTray());
        companion.writeLine(
            R"({"cmd":"notify","id":"n1","title":"小林 @ 了你","body":"周五能发版吗？","inboxItemId":"item-001"})");
        QVERIFY(desktop::waitForWindow(*m_stack, bubbleTitle));
        const std::optional<QRect> bubble = desktop::windowGeometry(*m_stack, bubbleTitle);
        QVERIFY(bubble);
        xdotool(QStringList{u"mousemove"_s} + at(bubble->center()));
        xdotool({u"click"_s, u"1"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, bubbleTitle, false));
        QVERIFY(shownAtThePet());
    }
};

QTEST_GUILESS_MAIN(TestPet)
#include "tst_Pet.moc"
