/*
 * Exercises the generic lookup helpers for enum tables with a small table of its own. The order
 * check is tested at compile time on one good and three broken tables; the slots then look up text
 * by value, value by text, and the list of values. Both lookups choose their column through a
 * pointer to a member of the row.
 */
#include "model/EnumTable.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

enum class Fruit { apple, pear, plum };

struct FruitRow {
    Fruit value;
    QStringView raw;
    QStringView label;
};

constexpr std::array<FruitRow, 3> fruits{{
    {Fruit::apple, u"apple", u"苹果"},
    {Fruit::pear, u"pear", u"梨"},
    {Fruit::plum, u"plum", u"李子"},
}};

// Three ways to break the order: gap leaves out pear, swapped puts pear before apple, and doubled
// repeats apple. Their labels stay empty because no test reads them.
constexpr std::array<FruitRow, 2> gap{{{Fruit::apple, u"apple", u""}, {Fruit::plum, u"plum", u""}}};
constexpr std::array<FruitRow, 2> swapped{{{Fruit::pear, u"pear", u""}, {Fruit::apple, u"apple", u""}}};
constexpr std::array<FruitRow, 2> doubled{{{Fruit::apple, u"apple", u""}, {Fruit::apple, u"apple", u""}}};

static_assert(enumtable::inDeclarationOrder(fruits));
static_assert(!enumtable::inDeclarationOrder(gap));
static_assert(!enumtable::inDeclarationOrder(swapped));
static_assert(!enumtable::inDeclarationOrder(doubled));

} // namespace

Q_DECLARE_METATYPE(Fruit)

class TestEnumTable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void textPerColumn() {
        QCOMPARE(enumtable::text(fruits, Fruit::pear, &FruitRow::raw), u"pear"_s);
        QCOMPARE(enumtable::text(fruits, Fruit::pear, &FruitRow::label), u"梨"_s);
        QCOMPARE(enumtable::text(fruits, Fruit::plum, &FruitRow::label, u"?"), u"李子"_s);
    }

    // Only a value cast from an integer out of range has no row.
    void textOfAValueWithoutARow() {
        // The table has rows for 0 to 2 only, so 7 finds none. Without a fallback argument the
        // result is an empty string.
        QCOMPARE(enumtable::text(fruits, Fruit(7), &FruitRow::raw), QString());
        QCOMPARE(enumtable::text(fruits, Fruit(7), &FruitRow::raw, u"unknown"), u"unknown"_s);
        // Position 1 of gap holds plum. Looking up pear by position would return "plum", so the
        // row's own value has to match.
        QCOMPARE(enumtable::text(gap, Fruit::pear, &FruitRow::raw, u"unknown"), u"unknown"_s);
    }

    void find_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("byLabel");
        QTest::addColumn<std::optional<Fruit>>("found");
        QTest::newRow("raw") << u"plum"_s << false << std::optional(Fruit::plum);
        QTest::newRow("first row") << u"apple"_s << false << std::optional(Fruit::apple);
        QTest::newRow("label") << u"梨"_s << true << std::optional(Fruit::pear);
        // The text exists in the table, but only the chosen column is searched.
        QTest::newRow("a label is no raw value") << u"梨"_s << false << std::optional<Fruit>();
        QTest::newRow("case matters") << u"Plum"_s << false << std::optional<Fruit>();
        QTest::newRow("no trimming") << u"plum "_s << false << std::optional<Fruit>();
        // No row has an empty raw value, so empty text finds nothing.
        QTest::newRow("empty") << QString() << false << std::optional<Fruit>();
    }

    void find() {
        QFETCH(QString, text);
        QFETCH(bool, byLabel);
        QFETCH(std::optional<Fruit>, found);
        QCOMPARE(enumtable::find(fruits, byLabel ? &FruitRow::label : &FruitRow::raw, text), found);
    }

    void casesInTableOrder() {
        QCOMPARE(enumtable::cases(fruits), (QList<Fruit>{Fruit::apple, Fruit::pear, Fruit::plum}));
    }
};

QTEST_GUILESS_MAIN(TestEnumTable)
#include "tst_enumtable.moc"
