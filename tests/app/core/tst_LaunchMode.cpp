/*
 * Checks how parseArgs turns a command line into one LaunchMode value. A table pairs argument
 * lists with the complete value expected, so a row fails on a wrong alternative as well as on a
 * wrong field inside the right one. The rows fix precedence between flags, the treatment of
 * missing or repeated option values, and the defaults. A generated id differs from run to run, so
 * it has a separate test that checks its shape instead of its value.
 */
#include "app/core/LaunchMode.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets a LaunchMode travel through QVariant, which addColumn and QFETCH use to carry table cells.
Q_DECLARE_METATYPE(LaunchMode)

namespace {
// Arguments follow the member order of standaloneUI: open on launch, item, toggle pet, show dock.
// The two rows that set just one or two of them would not reveal a swap of the neighbouring bools.
LaunchMode ui(bool open, std::optional<QString> item, bool pet, bool dock) {
    return {LaunchMode::standaloneUI{open, std::move(item), pet, dock}};
}
// Leaves the fourth member of openControl at its default, so the rows that expect a toggle spell
// the whole aggregate out with true in that place.
LaunchMode control(std::optional<QString> item, bool pet, bool dock) {
    return {LaunchMode::openControl{std::move(item), pet, dock}};
}
// Sets three fields and leaves the others at their defaults. Because the whole value is compared,
// a row built with this also demands that options not given stay unset.
LaunchMode shot(const QString &id, const QString &title, const QString &body) {
    LaunchMode::oneShot s;
    s.id = id;
    s.title = title;
    s.body = body;
    return {s};
}
} // namespace

class TestLaunchMode : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rules_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<LaunchMode>("expected");

        QTest::newRow("nothing") << QStringList{} << LaunchMode{LaunchMode::clickHandlerOnly{}};
        QTest::newRow("unknown flags")
            << QStringList{u"-psn_0_1"_s, u"--verbose"_s} << LaunchMode{LaunchMode::clickHandlerOnly{}};
        // The daemon flag comes last here and still wins, so the choice rests on which flags are
        // present and not on their position.
        QTest::newRow("daemon beats everything")
            << QStringList{u"--notify"_s, u"--open"_s, u"--ui"_s, u"--daemon"_s}
            << LaunchMode{LaunchMode::daemon{}};
        QTest::newRow("open beats ui")
            << QStringList{u"--ui"_s, u"--open"_s} << control(std::nullopt, false, false);
        QTest::newRow("open with everything")
            << QStringList{u"--open"_s, u"--item"_s, u"abc"_s, u"--toggle-pet"_s, u"--show-dock"_s}
            << control(u"abc"_s, true, true);
        // The item and the pet flag are given but expected to be dropped: a toggle carries
        // neither, unlike the plain open launch above.
        QTest::newRow("toggle-inbox is a control launch that toggles")
            << QStringList{u"--toggle-inbox"_s, u"--item"_s, u"abc"_s, u"--toggle-pet"_s}
            << LaunchMode{LaunchMode::openControl{std::nullopt, false, false, true}};
        QTest::newRow("toggle-inbox beats ui")
            << QStringList{u"--ui"_s, u"--toggle-inbox"_s}
            << LaunchMode{LaunchMode::openControl{std::nullopt, false, false, true}};
        // Together with the two rows before it this ranks the three: open over toggle-inbox over
        // ui.
        QTest::newRow("open beats toggle-inbox")
            << QStringList{u"--toggle-inbox"_s, u"--open"_s} << control(std::nullopt, false, false);
        QTest::newRow("ui plain") << QStringList{u"--ui"_s} << ui(false, std::nullopt, false, false);
        QTest::newRow("ui item without open-on-launch")
            << QStringList{u"--ui"_s, u"--item"_s, u"x1"_s} << ui(false, u"x1"_s, false, false);
        QTest::newRow("ui everything") << QStringList{u"--show-dock"_s,  u"--ui"_s,   u"--open-on-launch"_s,
                                                      u"--toggle-pet"_s, u"--item"_s, u"z"_s}
                                       << ui(true, u"z"_s, true, true);
        // An option at the very end has no value to take, so the item counts as absent rather than
        // empty.
        QTest::newRow("ui item last")
            << QStringList{u"--ui"_s, u"--item"_s} << ui(false, std::nullopt, false, false);
        // With the next row this gives the lower ranks: ui over status over notify.
        QTest::newRow("status beats notify")
            << QStringList{u"--notify"_s, u"--status"_s} << LaunchMode{LaunchMode::statusOnly{}};
        QTest::newRow("ui beats status")
            << QStringList{u"--status"_s, u"--ui"_s} << ui(false, std::nullopt, false, false);
        QTest::newRow("flags are case-sensitive")
            << QStringList{u"--Daemon"_s, u"--UI"_s} << LaunchMode{LaunchMode::clickHandlerOnly{}};

        // A title without a value falls back to the same default as no title at all, while a
        // missing body becomes empty text.
        QTest::newRow("notify title last") << QStringList{u"--notify"_s, u"--id"_s, u"i"_s, u"--title"_s}
                                           << shot(u"i"_s, u"Burrowly"_s, QString());
        // The argument after an option is its value even if it starts with dashes. The title
        // becomes "--body", and the search for the body option still finds that same argument and
        // takes "text" after it.
        QTest::newRow("notify value that looks like a flag")
            << QStringList{u"--notify"_s, u"--id"_s, u"i"_s, u"--title"_s, u"--body"_s, u"text"_s}
            << shot(u"i"_s, u"--body"_s, u"text"_s);
        // An empty value that is really given is kept, and the default title does not replace it.
        // QString() in the expected value compares equal to the empty text.
        QTest::newRow("notify empty title")
            << QStringList{u"--notify"_s, u"--id"_s, u"i"_s, u"--title"_s, u""_s}
            << shot(u"i"_s, QString(), QString());
        // The id is given in the notify rows because a generated one could not be written into the
        // table.
        QTest::newRow("first occurrence wins")
            << QStringList{u"--notify"_s, u"--id"_s, u"i"_s, u"--body"_s, u"one"_s, u"--body"_s, u"two"_s}
            << shot(u"i"_s, u"Burrowly"_s, u"one"_s);

        // Gives each field a different value, so an option stored in the wrong field shows up in
        // the comparison.
        LaunchMode::oneShot full;
        full.id = u"ID-1"_s;
        full.title = u"标题"_s;
        full.subtitle = u"sub"_s;
        full.body = u"正文"_s;
        full.url = u"https://example.com/c/1"_s;
        full.threadId = u"thread"_s;
        full.sound = u"bell"_s;
        full.inboxItemId = u"item-9"_s;
        QTest::newRow("notify every option") << QStringList{u"--notify"_s,
                                                            u"--id"_s,
                                                            u"ID-1"_s,
                                                            u"--title"_s,
                                                            u"标题"_s,
                                                            u"--subtitle"_s,
                                                            u"sub"_s,
                                                            u"--body"_s,
                                                            u"正文"_s,
                                                            u"--url"_s,
                                                            u"https://example.com/c/1"_s,
                                                            u"--thread-id"_s,
                                                            u"thread"_s,
                                                            u"--sound"_s,
                                                            u"bell"_s,
                                                            u"--inbox-item-id"_s,
                                                            u"item-9"_s}
                                             << LaunchMode{full};
    }

    // Runs once for each row of rules_data; the names in QFETCH must match the column names there.
    void rules() {
        QFETCH(QStringList, arguments);
        QFETCH(LaunchMode, expected);
        QCOMPARE(parseArgs(arguments), expected);
    }

    // Covers both ways to lack an id: the option is absent, or it is present with nothing after
    // it.
    void notifyWithoutIdGetsAFreshUpperCaseUuid() {
        static const QRegularExpression uuid(
            u"^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
        const LaunchMode first = parseArgs({u"--notify"_s});
        const LaunchMode second = parseArgs({u"--notify"_s, u"--id"_s});
        // These checks come before the pointers are dereferenced. QVERIFY leaves the test on
        // failure, so another alternative is reported instead of crashing the run.
        QVERIFY(first.get<LaunchMode::oneShot>());
        QVERIFY(second.get<LaunchMode::oneShot>());
        const QString a = first.get<LaunchMode::oneShot>()->id;
        const QString b = second.get<LaunchMode::oneShot>()->id;
        QVERIFY2(uuid.match(a).hasMatch(), qPrintable(a));
        QVERIFY2(uuid.match(b).hasMatch(), qPrintable(b));
        // Two calls in one process must differ, which rules out an id made once and reused.
        QVERIFY(a != b);
        QCOMPARE(first.get<LaunchMode::oneShot>()->title, u"Burrowly"_s);
        // An option that was not given stays nullopt, distinct from an empty subtitle.
        QCOMPARE(first.get<LaunchMode::oneShot>()->subtitle, std::nullopt);
    }
};

// Runs under a QCoreApplication, so no display is needed. The moc include below is required
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestLaunchMode)
#include "tst_LaunchMode.moc"
