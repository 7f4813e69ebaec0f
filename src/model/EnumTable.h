#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <optional>
#include <type_traits>

// An enumeration's strings kept in one constexpr table, a row per case in declaration
// order, rather than in a switch per string:
//
//   struct Row { InboxStatus value; QStringView raw; QStringView label; };
//   constexpr std::array<Row, 6> rows{{{InboxStatus::newItem, u"new", u"新消息"}, ...}};
//   static_assert(enumtable::inDeclarationOrder(rows));
//
//   enumtable::text(rows, InboxStatus::newItem, &Row::label)   -> "新消息"
//   enumtable::find(rows, &Row::raw, u"new")                    -> InboxStatus::newItem
//   enumtable::cases(rows)                                      -> every case, in order
namespace enumtable {

template <typename Row> using EnumOf = decltype(Row::value);

// Row i holds the enumerator of value i: no case is missing in between, doubled or out
// of place. A compiler's switch warning no longer guards the strings; this does.
template <typename Row, std::size_t N> constexpr bool inDeclarationOrder(const std::array<Row, N> &rows) {
    using Underlying = std::underlying_type_t<EnumOf<Row>>;
    for (std::size_t i = 0; i < N; ++i) {
        if (static_cast<Underlying>(rows[i].value) != static_cast<Underlying>(i))
            return false;
    }
    return true;
}

// The text in column for value, or fallback for a value that has no row (one cast from
// an integer out of range).
template <typename Row, std::size_t N>
QString text(const std::array<Row, N> &rows, EnumOf<Row> value, QStringView Row::*column,
             QStringView fallback = {}) {
    for (const Row &row : rows) {
        if (row.value == value)
            return (row.*column).toString();
    }
    return fallback.toString();
}

// The case whose text in column is exactly text, compared case-sensitively.
template <typename Row, std::size_t N>
std::optional<EnumOf<Row>> find(const std::array<Row, N> &rows, QStringView Row::*column, QStringView text) {
    for (const Row &row : rows) {
        if (row.*column == text)
            return row.value;
    }
    return std::nullopt;
}

template <typename Row, std::size_t N> QList<EnumOf<Row>> cases(const std::array<Row, N> &rows) {
    QList<EnumOf<Row>> values;
    values.reserve(qsizetype(N));
    for (const Row &row : rows)
        values.append(row.value);
    return values;
}

} // namespace enumtable
