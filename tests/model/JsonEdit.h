#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// Small edits of a decoded fixture, so that a table row names one fault in one place:
// "agent/pid" = "31337" or removal of "messages/0/fileNames".
namespace jsonedit {

// Replaces (or with no value, removes) the value at a "/"-separated path of object keys
// and array indices.
inline QJsonValue edited(const QJsonValue &node, QStringList path, const std::optional<QJsonValue> &value) {
    const QString head = path.takeFirst();
    if (node.isArray()) {
        QJsonArray array = node.toArray();
        const int index = head.toInt();
        if (path.isEmpty()) {
            if (value)
                array[index] = *value;
            else
                array.removeAt(index);
        } else {
            array[index] = edited(array.at(index), path, value);
        }
        return array;
    }
    QJsonObject object = node.toObject();
    if (path.isEmpty()) {
        if (value)
            object.insert(head, *value);
        else
            object.remove(head);
    } else {
        object.insert(head, edited(object.value(head), path, value));
    }
    return object;
}

inline QJsonObject set(const QJsonObject &root, const QString &path, const QJsonValue &value) {
    return edited(root, path.split(u'/'), value).toObject();
}

inline QJsonObject remove(const QJsonObject &root, const QString &path) {
    return edited(root, path.split(u'/'), std::nullopt).toObject();
}

// Numbers that a JSON text may hold but a QJsonValue built in C++ would round first.
inline QJsonValue number(const char *literal) {
    return QJsonDocument::fromJson(QByteArray("[") + literal + "]").array().at(0);
}

} // namespace jsonedit
