#include "DesktopSession.h"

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

    bool startWithPet(CompanionProcess &companion, const QStringList &arguments = {u"--ui"_s}) {
        setPreference(u"burrowly.showDesktopPet"_s, true);
        return companion.start(arguments) && desktop::waitForWindow(*m_stack, petTitle);
    }

    void xdotool(const QStringList &arguments) { desktop::xdotool(*m_stack, arguments); }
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

        xdotool(QStringList{u"mousemove"_s} + at(centre));
        xdotool({u"mousedown"_s, u"1"_s});
        xdotool(QStringList{u"mousemove"_s} + at(centre + QPoint(3, 0)));
        xdotool({u"mouseup"_s, u"1"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle));
        const std::optional<QRect> popover = desktop::windowGeometry(*m_stack, popoverTitle);
        QVERIFY(popover);
        QCOMPARE(popover->bottom() + 1 + 6, defaultPlace.top());
        QCOMPARE(pet(), std::optional<QRect>(defaultPlace));
        // A click elsewhere closes the popover.
        xdotool({u"mousemove"_s, u"100"_s, u"100"_s, u"click"_s, u"1"_s});
        QVERIFY(desktop::waitForWindow(*m_stack, popoverTitle, false));

        xdotool(QStringList{u"mousemove"_s} + at(centre));
        xdotool({u"mousedown"_s, u"1"_s});
        xdotool(QStringList{u"mousemove"_s} + at(centre + QPoint(2, 0)));
        xdotool(QStringList{u"mousemove"_s} + at(centre + QPoint(-100, -100)));
        xdotool({u"mouseup"_s, u"1"_s});
        const QRect dragged = defaultPlace.translated(-102, -100);
        QTRY_COMPARE_WITH_TIMEOUT(pet(), std::optional<QRect>(dragged), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(savedOrigin(), dragged.topLeft(), 5000);
        QVERIFY(desktop::visibleWindows(*m_stack, popoverTitle).isEmpty());

        xdotool(QStringList{u"mousemove"_s} + at(dragged.center()));
        xdotool({u"mousedown"_s, u"1"_s});
        xdotool(QStringList{u"mousemove"_s} + at(QPoint(1279, dragged.center().y())));
        xdotool({u"mouseup"_s, u"1"_s});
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

        xdotool({u"mousemove"_s, u"347"_s, u"347"_s, u"click"_s, u"3"_s});
        QTest::qWait(300);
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
        QVERIFY(startWithPet(companion, {u"--daemon"_s}));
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
};

QTEST_GUILESS_MAIN(TestPet)
#include "tst_Pet.moc"
