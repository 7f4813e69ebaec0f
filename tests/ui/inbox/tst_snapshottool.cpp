// burrowly-snapshot as a whole process over the stand-in's sample state: bad arguments,
// the PNG's size at each scale, pixel probes of the layout, and the on-screen tree.
#include "PanelFixture.h"

#include <QImage>
#include <QJsonDocument>

using namespace Qt::StringLiterals;
using namespace panelfixture;
using Token = BurrowlyTheme::Token;

namespace {

// The default -1 stands for a run without a normal end. It differs from the 0 and 2 the tests
// expect, so such a run fails their checks.
struct Run {
    int exitCode = -1;
    QString stderrText;
};

// Runs the tool in a copy of this process's environment, with home and config directory moved
// under the given path. The two removed variables could otherwise bring the developer's own
// configuration or appearance into the result.
Run runTool(const QString &home, const QStringList &args) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"XDG_CONFIG_HOME"_s, home + u"/xdg"_s);
    env.remove(u"BURROWLY_CONFIG_PATH"_s);
    env.remove(u"BURROWLY_APPEARANCE"_s);
    process.setProcessEnvironment(env);
    process.start(qEnvironmentVariable("BURROWLY_SNAPSHOT"), args);
    // False both when the program could not start and when 60 seconds have passed. Either way the
    // caller gets the default Run.
    if (!process.waitForFinished(60000))
        return {};
    // After a crash exitCode() has no meaning, so it is replaced by -1.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardError())};
}

// Blends a translucent colour over an opaque one, channel by channel: top × a + bottom × (1 - a).
// Black at alpha 0.1 over white gives 0.9 in each channel. The result is opaque, like the pixels
// it is compared with.
QColor over(const QColor &top, const QColor &bottom) {
    const float a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + bottom.redF() * (1 - a),
                            top.greenF() * a + bottom.greenF() * (1 - a),
                            top.blueF() * a + bottom.blueF() * (1 - a));
}

// Allows a difference of 2 per channel for rounding in the blend: 250 and 252 match, 250 and 253
// do not. Alpha is not compared.
bool near(const QColor &a, const QColor &b) {
    return qAbs(a.red() - b.red()) <= 2 && qAbs(a.green() - b.green()) <= 2 && qAbs(a.blue() - b.blue()) <= 2;
}

QString describe(const QColor &c) {
    return u"rgb(%1,%2,%3)"_s.arg(c.red()).arg(c.green()).arg(c.blue());
}

// A macro, so that QVERIFY2 reports the line of the probe and returns from the test itself. The
// arguments are evaluated again for the message, so they must have no side effects.
#define QCOMPARE_NEAR(actual, expected)                                                                      \
    QVERIFY2(near((actual), (expected)), qPrintable(describe(actual) + u" != "_s + describe(expected)))

// Depth-first, every node of the tree.
void flatten(const QJsonObject &node, QList<QJsonObject> &out) {
    // The parent goes in before its children, which makes the root the first entry and keeps the
    // list in layout order. Several tests depend on both.
    out.append(node);
    for (const QJsonValue &child : node.value(u"children"_s).toArray())
        flatten(child.toObject(), out);
}

// JSON that does not parse yields one empty node instead of an empty list, so first() stays valid
// and the comparisons fail with a message.
QList<QJsonObject> nodes(const QString &path) {
    QList<QJsonObject> out;
    flatten(QJsonDocument::fromJson(testsupport::readFile(path)).object(), out);
    return out;
}

// The first match in tree order wins. An empty object means there is no such node, and the tests
// use that to show that a view is absent.
QJsonObject named(const QList<QJsonObject> &all, const QString &name) {
    for (const QJsonObject &node : all) {
        if (node.value(u"name"_s).toString() == name)
            return node;
    }
    return {};
}

// Keeps the tree's order, so index 0 is the first card of the list.
QList<QJsonObject> rows(const QList<QJsonObject> &all) {
    QList<QJsonObject> out;
    for (const QJsonObject &node : all) {
        if (node.value(u"class"_s).toString() == u"row"_s)
            out.append(node);
    }
    return out;
}

} // namespace

// One seeded home serves the whole class. The runs write their images and trees into it under
// different names, so no test can pass on a file another one left behind.
class TestSnapshotTool : public QObject {
    Q_OBJECT

    PanelHome *m_home = nullptr;

    QString out(const QString &name) const { return m_home->tree.home + u"/"_s + name; }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(QFileInfo::exists(qEnvironmentVariable("BURROWLY_SNAPSHOT")));
        m_home = new PanelHome;
        QVERIFY(m_home->seed());
    }

    // If initTestCase stops at its first check, the pointer is still null and the delete does
    // nothing.
    void cleanupTestCase() { delete m_home; }

    // The rows cover a missing or unknown subject, a missing --out or its value, and values or
    // options the tool does not accept. Where a file name is given, it is one the refused run must
    // not create.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList();
        QTest::newRow("unknown subject") << QStringList{u"window"_s, u"--out"_s, u"x.png"_s};
        QTest::newRow("no out") << QStringList{u"panel"_s};
        QTest::newRow("out without value") << QStringList{u"panel"_s, u"--out"_s};
        QTest::newRow("bad scale") << QStringList{u"panel"_s, u"--scale"_s, u"0"_s, u"--out"_s, u"x.png"_s};
        QTest::newRow("scale not a number")
            << QStringList{u"panel"_s, u"--scale"_s, u"two"_s, u"--out"_s, u"x.png"_s};
        QTest::newRow("bad appearance")
            << QStringList{u"panel"_s, u"--appearance"_s, u"blue"_s, u"--out"_s, u"x.png"_s};
        QTest::newRow("unknown option") << QStringList{u"panel"_s, u"--frobnicate"_s, u"--out"_s, u"x.png"_s};
    }

    void badArguments() {
        QFETCH(QStringList, args);
        const Run run = runTool(m_home->tree.home, args);
        QCOMPARE(run.exitCode, 2);
        // The complaint is a single line: once the final newline is trimmed, none is left.
        QCOMPARE(run.stderrText.trimmed().count(u'\n'), 0);
        QVERIFY(run.stderrText.startsWith(u"burrowly-snapshot: "_s));
        // The relative name resolves against the working directory the tool inherits from this
        // process, so a stray file would turn up here.
        QVERIFY(!QFileInfo::exists(u"x.png"_s));
    }

    void pixelProbes_data() {
        QTest::addColumn<QString>("appearance");
        QTest::newRow("light") << u"light"_s;
        QTest::newRow("dark") << u"dark"_s;
    }

    void pixelProbes() {
        QFETCH(QString, appearance);
        const Appearance look = appearance == u"dark"_s ? Appearance::dark : Appearance::light;
        const QString png = out(u"list-"_s + appearance + u".png"_s);
        const QString json = out(u"list-"_s + appearance + u".json"_s);
        // Image and tree come from the same run, so the card positions read from the JSON fit the
        // pixels.
        const Run run = runTool(m_home->tree.home, {u"panel"_s, u"--appearance"_s, appearance, u"--out"_s,
                                                    png, u"--tree"_s, json});
        QCOMPARE(run.exitCode, 0);
        const QImage image(png);
        QCOMPARE(image.size(), QSize(416, 590));
        const QColor background = BurrowlyTheme::color(Token::background, look);
        // The border colour is drawn over the background, so the probes expect the blend of the
        // two.
        const QColor hairline = over(BurrowlyTheme::color(Token::border, look), background);

        // Header 50 high, its divider the next row; footer 36 high, its divider just above.
        QCOMPARE_NEAR(image.pixelColor(200, 49), background);
        QCOMPARE_NEAR(image.pixelColor(200, 50), hairline);
        // At x = 5 the probe lies outside the cards' side margin, which shows that the divider
        // runs on past it.
        QCOMPARE_NEAR(image.pixelColor(5, 50), hairline);
        QCOMPARE_NEAR(image.pixelColor(200, 51), background);
        // 590 - 36 - 1 = 553 is the divider's row, and the footer starts at 554.
        QCOMPARE_NEAR(image.pixelColor(200, 590 - 36 - 1), hairline);
        QCOMPARE_NEAR(image.pixelColor(200, 590 - 36), background);
        // Beside the cards (12 in from the sides), whatever card the list shows there.
        QCOMPARE_NEAR(image.pixelColor(5, 590 - 36 - 2), background);

        // The first card's corner is a 14-point arc: outside it the panel, on it the
        // stroke, inside it the card.
        const QList<QJsonObject> cards = rows(nodes(json));
        QVERIFY(!cards.isEmpty());
        const int x = cards.first().value(u"x"_s).toInt();
        const int y = cards.first().value(u"y"_s).toInt();
        // The arc's centre is 14 in from both edges. The middle of pixel (2, 2) is 11.5 × √2 ≈
        // 16.3 away from it, outside the radius of 14. Pixel (4, 4) is at about 13.4, on the
        // stroke, and (8, 8) at about 7.8, well inside the card.
        QCOMPARE_NEAR(image.pixelColor(x + 2, y + 2), background);
        // Pixels on the stroke are only required to differ from the background, since smoothing
        // along the curve mixes the colours.
        QVERIFY(!near(image.pixelColor(x + 4, y + 4), background));
        QCOMPARE_NEAR(image.pixelColor(x + 8, y + 8), BurrowlyTheme::color(Token::card, look));
        // 30 down is past the 14-point corner, so the card's left edge is straight there and
        // column x holds the stroke.
        QVERIFY(!near(image.pixelColor(x, y + 30), background));
    }

    void scaleMultipliesThePixels() {
        const QString png = out(u"list@2.png"_s);
        QCOMPARE(runTool(m_home->tree.home, {u"panel"_s, u"--scale"_s, u"2"_s, u"--out"_s, png}).exitCode, 0);
        const QImage image(png);
        // Twice 416 × 590.
        QCOMPARE(image.size(), QSize(832, 1180));
        // The run names no appearance and runTool removes the variable for it, so the light
        // colours are expected.
        const QColor background = BurrowlyTheme::color(Token::background, Appearance::light);
        const QColor hairline = over(BurrowlyTheme::color(Token::border, Appearance::light), background);
        // At scale 2 the divider, row 50 at scale 1, covers pixel rows 100 and 101. The rows on
        // either side, 99 and 102, must be plain background.
        QCOMPARE_NEAR(image.pixelColor(400, 99), background);
        QCOMPARE_NEAR(image.pixelColor(400, 100), hairline);
        QCOMPARE_NEAR(image.pixelColor(400, 101), hairline);
        QCOMPARE_NEAR(image.pixelColor(400, 102), background);
    }

    // Where Ctrl+Alt+P could not be registered, the footer says so.
    void footerWithoutTheHotKey() {
        const QString json = out(u"nohotkey.json"_s);
        QCOMPARE(runTool(m_home->tree.home,
                         {u"panel"_s, u"--no-hotkey"_s, u"--out"_s, out(u"n.png"_s), u"--tree"_s, json})
                     .exitCode,
                 0);
        // Only the first half of the label changes. The counts are the same 5 of 7 that
        // treeOfTheList sees with the hot key.
        QCOMPARE(named(nodes(json), u"footerLabel"_s).value(u"text"_s).toString(),
                 u"Ctrl+Alt+P 未启用 · 待处理 5 / 共 7"_s);
    }

    void treeOfTheList() {
        const QString json = out(u"list.json"_s);
        QCOMPARE(
            runTool(m_home->tree.home, {u"panel"_s, u"--out"_s, out(u"l.png"_s), u"--tree"_s, json}).exitCode,
            0);
        const QList<QJsonObject> all = nodes(json);
        // The root of the tree is the panel itself, with the same size as the default PNG.
        QCOMPARE(all.first().value(u"class"_s).toString(), u"InboxPopoverViewController"_s);
        QCOMPARE(all.first().value(u"w"_s).toInt(), 416);
        QCOMPARE(all.first().value(u"h"_s).toInt(), 590);
        QCOMPARE(named(all, u"statusLabel"_s).value(u"text"_s).toString(), u"云雀产品组 · 已连接"_s);
        QCOMPARE(named(all, u"refreshButton"_s).value(u"toolTip"_s).toString(), u"刷新 Inbox"_s);
        // Without --window the panel has no close button. treeOfADetailInTheWindow checks the
        // opposite case.
        QVERIFY(named(all, u"closeButton"_s).isEmpty());
        QCOMPARE(named(all, u"footerLabel"_s).value(u"text"_s).toString(),
                 u"Ctrl+Alt+P 唤出 · 待处理 5 / 共 7"_s);
        const QList<QJsonObject> cards = rows(all);
        // Guards the indexing below, which reads the first two cards.
        QVERIFY(cards.size() >= 4);
        // The order of a card's texts is part of what is checked: conversation title at 0, status
        // at 1, and the agent's progress line with the item id at 4.
        QCOMPARE(cards.at(0).value(u"texts"_s).toArray().at(0).toString(), u"周五发版排期"_s);
        QCOMPARE(cards.at(0).value(u"texts"_s).toArray().at(1).toString(), u"新消息"_s);
        QCOMPARE(cards.at(1).value(u"texts"_s).toArray().at(4).toString(), u"Agent 正在拟稿… · demo-002"_s);
        // Depth-first in layout order: the header comes before the list, the list before
        // the footer.
        qsizetype header = -1, list = -1, footer = -1;
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString name = all.at(i).value(u"name"_s).toString();
            if (name == u"headerView"_s)
                header = i;
            else if (name == u"listContainer"_s)
                list = i;
            else if (name == u"footerView"_s)
                footer = i;
        }
        QVERIFY(header >= 0 && header < list && list < footer);
    }

    // Opening an item replaces the list, so the tree must hold the detail's views and no
    // listContainer.
    void treeOfADetailInTheWindow() {
        const QString json = out(u"detail.json"_s);
        QCOMPARE(runTool(m_home->tree.home, {u"panel"_s, u"--window"_s, u"--item"_s, u"demo-003"_s,
                                             u"--out"_s, out(u"d.png"_s), u"--tree"_s, json})
                     .exitCode,
                 0);
        const QList<QJsonObject> all = nodes(json);
        QCOMPARE(named(all, u"closeButton"_s).value(u"toolTip"_s).toString(),
                 u"关闭窗口 (Esc / Ctrl+Alt+P)"_s);
        QCOMPARE(named(all, u"detailTitleLabel"_s).value(u"text"_s).toString(), u"接口变更通知"_s);
        QCOMPARE(named(all, u"detailStatusBadge"_s).value(u"text"_s).toString(), u"有草稿"_s);
        QVERIFY(named(all, u"listContainer"_s).isEmpty());
        const QJsonObject back = named(all, u"detailBackButton"_s);
        QCOMPARE(back.value(u"text"_s).toString(), u"返回"_s);
        QCOMPARE(back.value(u"enabled"_s).toBool(), true);
    }

    void allFilterAndMissingState() {
        const QString json = out(u"all.json"_s);
        QCOMPARE(runTool(m_home->tree.home,
                         {u"panel"_s, u"--all"_s, u"--out"_s, out(u"a.png"_s), u"--tree"_s, json})
                     .exitCode,
                 0);
        const QList<QJsonObject> all = nodes(json);
        // Collects the text of each checked segment, so comparing with a list of one shows both
        // that the right filter is on and that no other is.
        QStringList segments;
        for (const QJsonObject &node : all) {
            if (node.value(u"class"_s).toString() == u"SegmentItemButton"_s &&
                node.value(u"checked"_s).toBool())
                segments << node.value(u"text"_s).toString();
        }
        QCOMPARE(segments, QStringList{u"全部 (7)"_s});

        // A home with no daemon state at all. The tool must still succeed, draw the panel at its
        // usual size and show the waiting and empty texts in place of cards.
        QTemporaryDir empty;
        const QString emptyJson = empty.filePath(u"e.json"_s);
        QCOMPARE(runTool(empty.path(),
                         {u"panel"_s, u"--out"_s, empty.filePath(u"e.png"_s), u"--tree"_s, emptyJson})
                     .exitCode,
                 0);
        const QList<QJsonObject> bare = nodes(emptyJson);
        QCOMPARE(named(bare, u"statusLabel"_s).value(u"text"_s).toString(), u"等待守护进程状态"_s);
        QCOMPARE(named(bare, u"emptyStateTitle"_s).value(u"text"_s).toString(), u"没有待处理的 @ 消息"_s);
        QVERIFY(rows(bare).isEmpty());
        QCOMPARE(QImage(empty.filePath(u"e.png"_s)).size(), QSize(416, 590));
    }
};

QTEST_MAIN(TestSnapshotTool)
#include "tst_snapshottool.moc"
