#pragma once

#include "FuzzCheck.h"

#include "model/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <optional>

// Properties every record decoder shares, given the record's writer toJson:
//  - what decodes, written back and decoded again (as an object and as text), is the same record;
//  - the input's own object, printed and parsed by Qt, decodes to the same record;
//  - printing what was written back and decoding that gives the same text again.
// Answers the decoded record, if any, for the target's own checks.
template <typename Record, typename Decode, typename Write>
std::optional<Record> checkRoundTrip(const QByteArray &bytes, Decode decode, Write toJson) {
    const std::optional<Record> first = decode(bytes);
    const std::optional<QJsonObject> input = parseJsonObject(bytes);
    if (!input) {
        FUZZ_CHECK(!first, bytes);
        return std::nullopt;
    }
    const QByteArray reprinted = QJsonDocument(*input).toJson(QJsonDocument::Compact);
    const std::optional<Record> again = decode(reprinted);
    FUZZ_CHECK(again.has_value() == first.has_value(), reprinted);
    if (!first)
        return std::nullopt;
    FUZZ_CHECK(*again == *first, reprinted);

    const QJsonObject written = toJson(*first);
    const QByteArray writtenText = QJsonDocument(written).toJson(QJsonDocument::Compact);
    const std::optional<Record> fromText = decode(writtenText);
    FUZZ_CHECK(fromText.has_value(), writtenText);
    FUZZ_CHECK(*fromText == *first, writtenText);
    FUZZ_CHECK(QJsonDocument(toJson(*fromText)).toJson(QJsonDocument::Compact) == writtenText, writtenText);
    return first;
}
