/*
 * Reads typed fields out of one JSON object and remembers in a single flag whether any read broke
 * the rules. Each typed getter goes through required() or optional(), checks the type, and on
 * failure clears m_ok and returns an empty or zero value. Nothing sets the flag back to true, so a
 * decoder can read all its fields in a row and test ok() once. Since a failed read looks like a
 * genuine empty or zero value, results count only after that test. parseJsonObject() stands apart
 * and turns raw file bytes into the object a reader works on.
 */
#include "model/JsonReader.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

std::optional<QJsonValue> JsonReader::required(const QString &key) {
    const auto it = m_object.constFind(key);
    // An explicit null is treated like a missing key, so {"name": null} fails a required read.
    if (it == m_object.constEnd() || it->isNull() || it->isUndefined()) {
        m_ok = false;
        return std::nullopt;
    }
    return *it;
}

// Const because absence is no failure here; the typed getters clear m_ok themselves when a value
// is present but of the wrong type.
std::optional<QJsonValue> JsonReader::optional(const QString &key) const {
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it->isNull() || it->isUndefined())
        return std::nullopt;
    return *it;
}

QString JsonReader::string(const QString &key) {
    const auto value = required(key);
    if (!value)
        return {};
    if (!value->isString()) {
        m_ok = false;
        return {};
    }
    return value->toString();
}

std::optional<QString> JsonReader::optionalString(const QString &key) {
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isString()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toString();
}

std::optional<qint64> JsonReader::integerValue(const QJsonValue &value, qint64 min, qint64 max) {
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() answers its default for anything that is not a whole number that fits
    // 64 bits; two different defaults tell that case apart from a genuine value.
    const qint64 a = value.toInteger(0);
    // A value of 7 gives 7 both times and a real 0 gives 0 both times, while 2.5 gives 0 and then
    // 1, so the mismatch rejects it.
    const qint64 b = value.toInteger(1);
    if (a != b)
        return std::nullopt;
    if (a < min || a > max)
        return std::nullopt;
    return a;
}

qint64 JsonReader::int64(const QString &key) {
    const auto value = required(key);
    if (!value)
        return 0;
    const auto number =
        integerValue(*value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    if (!number) {
        m_ok = false;
        return 0;
    }
    return *number;
}

std::optional<qint64> JsonReader::optionalInt64(const QString &key) {
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    const auto number =
        integerValue(*value, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    // Reached only with a value present, so an absent key leaves the reader ok while a string or a
    // fraction fails it.
    if (!number)
        m_ok = false;
    return number;
}

qint32 JsonReader::int32(const QString &key) {
    const auto value = required(key);
    if (!value)
        return 0;
    const auto number =
        integerValue(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!number) {
        m_ok = false;
        return 0;
    }
    // The range check has already run, so the cast loses nothing: 2147483648 is rejected above
    // rather than wrapped to a negative number.
    return static_cast<qint32>(*number);
}

std::optional<qint32> JsonReader::optionalInt32(const QString &key) {
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    const auto number =
        integerValue(*value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    if (!number) {
        m_ok = false;
        return std::nullopt;
    }
    return static_cast<qint32>(*number);
}

bool JsonReader::boolean(const QString &key) {
    const auto value = required(key);
    if (!value)
        return false;
    if (!value->isBool()) {
        m_ok = false;
        return false;
    }
    return value->toBool();
}

std::optional<bool> JsonReader::optionalBoolean(const QString &key) {
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isBool()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toBool();
}

QStringList JsonReader::stringArray(const QString &key) {
    // If the key is missing or not an array, this is empty and m_ok is already false, so the loop
    // is skipped and the empty list goes back.
    const QJsonArray values = array(key);
    QStringList strings;
    strings.reserve(values.size());
    for (const QJsonValue &element : values) {
        // One element of another type discards the strings gathered so far: ["a", 1] gives an
        // empty list and a failed reader.
        if (!element.isString()) {
            m_ok = false;
            return {};
        }
        strings.append(element.toString());
    }
    return strings;
}

QJsonObject JsonReader::object(const QString &key) {
    const auto value = required(key);
    // The empty object returned on failure is no usable record, which is why record() tests m_ok
    // before decoding it.
    if (!value)
        return {};
    if (!value->isObject()) {
        m_ok = false;
        return {};
    }
    return value->toObject();
}

std::optional<QJsonObject> JsonReader::optionalObject(const QString &key) {
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isObject()) {
        m_ok = false;
        return std::nullopt;
    }
    return value->toObject();
}

QJsonArray JsonReader::array(const QString &key) {
    const auto value = required(key);
    if (!value)
        return {};
    if (!value->isArray()) {
        m_ok = false;
        return {};
    }
    return value->toArray();
}

std::optional<QJsonArray> JsonReader::optionalArray(const QString &key) {
    const auto value = optional(key);
    if (!value)
        return std::nullopt;
    if (!value->isArray()) {
        m_ok = false;
        return std::nullopt;
    }
    // An empty array that is present comes back as an empty array, distinct from the nullopt of a
    // missing key.
    return value->toArray();
}

namespace {

// JSON allows no raw control character inside a string (they must be escaped), but Qt's
// parser takes them, NUL included; every writer the companion reads from escapes them.
bool hasRawControlCharacterInString(const QByteArray &bytes) {
    bool inString = false;
    // True only for the character right after a backslash. In "a\"b" the inner quote is consumed
    // in this state and so does not end the string.
    bool escaped = false;
    // Bytes are compared as unsigned because UTF-8 bytes from 0x80 up would be negative where char
    // is signed, and non-ASCII text would then be rejected.
    for (const char c : bytes) {
        if (!inString) {
            inString = c == '"';
        } else if (static_cast<unsigned char>(c) < 0x20) {
            return true; // escaped or not: a backslash makes no control character valid
        } else if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            inString = false;
        }
    }
    // A string left unterminated also ends here; rejecting it is left to the JSON parser.
    return false;
}

} // namespace

std::optional<QJsonObject> parseJsonObject(const QByteArray &bytes) {
    // Must come before parsing, since afterwards a raw control character can no longer be told
    // from an escaped one.
    if (hasRawControlCharacterInString(bytes))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}
