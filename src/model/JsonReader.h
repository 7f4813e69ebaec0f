#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// Reads the fields of one JSON object under the strict rules every record of the
// companion shares: a required key must be present, non-null and of its type; an
// optional key may be missing or null; any wrong type fails the whole object. The
// first violation marks the reader failed; callers check ok() once at the end, so a
// decoder reads like the table of its fields.
class JsonReader {
public:
    explicit JsonReader(const QJsonObject &object)
        : m_object(object) {}

    bool ok() const { return m_ok; }
    void fail() { m_ok = false; }

    QString string(const QString &key);
    std::optional<QString> optionalString(const QString &key);

    qint64 int64(const QString &key);
    std::optional<qint64> optionalInt64(const QString &key);
    qint32 int32(const QString &key);
    std::optional<qint32> optionalInt32(const QString &key);

    bool boolean(const QString &key);
    std::optional<bool> optionalBoolean(const QString &key);

    QStringList stringArray(const QString &key);
    QJsonObject object(const QString &key);
    std::optional<QJsonObject> optionalObject(const QString &key);
    QJsonArray array(const QString &key);
    std::optional<QJsonArray> optionalArray(const QString &key);

    // Nested records decode through T::fromJson(const QJsonObject &) -> std::optional<T>;
    // a nested failure fails this reader too.
    template <typename T> T record(const QString &key) {
        const QJsonObject nested = object(key);
        return m_ok ? decodeNested<T>(nested) : T{};
    }

    template <typename T> std::optional<T> optionalRecord(const QString &key) {
        const std::optional<QJsonObject> nested = optionalObject(key);
        if (!nested)
            return std::nullopt;
        T value = decodeNested<T>(*nested);
        return m_ok ? std::optional<T>(std::move(value)) : std::nullopt;
    }

    template <typename T> QList<T> recordArray(const QString &key) { return decodeArray<T>(array(key)); }

    template <typename T> std::optional<QList<T>> optionalRecordArray(const QString &key) {
        const std::optional<QJsonArray> values = optionalArray(key);
        if (!values)
            return std::nullopt;
        QList<T> decoded = decodeArray<T>(*values);
        return m_ok ? std::optional<QList<T>>(std::move(decoded)) : std::nullopt;
    }

    // A JSON number that is a whole number within [min, max]; anything else is absent.
    static std::optional<qint64> integerValue(const QJsonValue &value, qint64 min, qint64 max);

private:
    // Present and not null; a missing or null required key fails the reader.
    std::optional<QJsonValue> required(const QString &key);
    // Missing and null both read as absent.
    std::optional<QJsonValue> optional(const QString &key) const;

    template <typename T> T decodeNested(const QJsonObject &nested) {
        std::optional<T> value = T::fromJson(nested);
        if (!value) {
            m_ok = false;
            return T{};
        }
        return std::move(*value);
    }

    template <typename T> QList<T> decodeArray(const QJsonArray &values) {
        QList<T> decoded;
        decoded.reserve(values.size());
        for (const QJsonValue &element : values) {
            if (!m_ok)
                break;
            if (!element.isObject()) {
                m_ok = false;
                break;
            }
            decoded.append(decodeNested<T>(element.toObject()));
        }
        return m_ok ? decoded : QList<T>{};
    }

    QJsonObject m_object;
    bool m_ok = true;
};

// The bytes as one JSON object, or absent when they are not valid JSON or not an object.
std::optional<QJsonObject> parseJsonObject(const QByteArray &bytes);
