/*
 * Builds the JSON objects that tests place in a daemon's state tree, and the paths they belong at.
 * message() feeds item(), space() supplies entries for status(), bytes() turns an object into file
 * content, and StateTree writes items below the home it is given. The builders share no state, so
 * a test can alter one returned object without touching another.
 */
#pragma once

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

// Item, status and config files as the daemon writes them, small enough to read in a test.
namespace storefixtures {

using namespace Qt::StringLiterals;

// The sender's id comes from the name, so two messages with the same name are from the same user.
inline QJsonObject message(qint64 number, const QString &sender, const QString &text) {
    return QJsonObject{{u"number"_s, number},          {u"senderId"_s, u"u-"_s + sender},
                       {u"senderName"_s, sender},      {u"text"_s, text},
                       {u"fileNames"_s, QJsonArray{}}, {u"createdAt"_s, u"2025-01-31T08:15:30Z"_s}};
}

// Conversation id and URL derive from the id: "c-1" gives "conv-c-1", so different items never
// share a conversation. firstNumber and lastNumber match the two messages; a test that replaces
// the messages has to adjust them.
inline QJsonObject item(const QString &id, const QString &createdAt, const QString &status = u"new"_s) {
    return QJsonObject{
        {u"schemaVersion"_s, 1},
        {u"id"_s, id},
        {u"createdAt"_s, createdAt},
        {u"updatedAt"_s, createdAt},
        {u"status"_s, status},
        {u"spaceId"_s, u"space-1"_s},
        {u"spaceName"_s, u"产品组"_s},
        {u"conversationId"_s, u"conv-"_s + id},
        {u"conversationTitle"_s, u"发布计划"_s},
        {u"conversationUrl"_s, u"https://chat.example/c/"_s + id},
        {u"firstNumber"_s, 1},
        {u"lastNumber"_s, 2},
        {u"matchedReasons"_s, QJsonArray{u"mention"_s}},
        {u"messages"_s,
         QJsonArray{message(1, u"小林"_s, u"@我 看一下"_s), message(2, u"阿杰"_s, u"今天能发吗？"_s)}},
    };
}

inline QByteArray bytes(const QJsonObject &object) {
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

inline QJsonObject space(const QString &name, bool connected, const QString &lastError = {}) {
    QJsonObject s{{u"name"_s, name}, {u"connected"_s, connected}, {u"reconnectCount"_s, 0}};
    // Without an error the key is absent, not present with an empty string.
    if (!lastError.isEmpty())
        s.insert(u"lastError"_s, lastError);
    return s;
}

inline QJsonObject status(qint64 pid, const QString &updatedAt, const QJsonObject &spaces = {}) {
    return QJsonObject{{u"pid"_s, pid},
                       {u"startedAt"_s, u"2025-01-31T08:00:00Z"_s},
                       {u"updatedAt"_s, updatedAt},
                       {u"connectedSpaces"_s, spaces},
                       {u"notificationsSent"_s, 3}};
}

// The daemon's state tree under a home directory.
struct StateTree {
    // Set this before using the paths; they are worked out from it on each call.
    QString home;

    QString stateDir() const { return home + u"/.local/state/burrowly-channel"_s; }
    QString itemsDir() const { return stateDir() + u"/inbox/items"_s; }
    QString statusPath() const { return stateDir() + u"/status.json"_s; }
    QString logDir() const { return stateDir() + u"/logs"_s; }
    QString configPath() const { return home + u"/.config/burrowly-channel/config.json"_s; }

    bool writeItem(const QJsonObject &object, const QString &fileName = {}) const {
        // An item with id "c-1" goes to "c-1.json"; a given fileName is used as it is, with no
        // suffix added.
        const QString name = fileName.isEmpty() ? object.value(u"id"_s).toString() + u".json"_s : fileName;
        return testsupport::writeFileAtomically(itemsDir() + u'/' + name, bytes(object));
    }
    bool makeItemsDir() const { return QDir().mkpath(itemsDir()); }
};

// Number of open inotify descriptors of this process.
inline int inotifyDescriptorCount() {
    int count = 0;
    const QDir fds(u"/proc/self/fd"_s);
    // The descriptor links of inotify point at no real file, and QDir lists such dangling links
    // only with QDir::System.
    for (const QString &name : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (QFileInfo(fds.filePath(name)).symLinkTarget().contains(u"inotify"_s))
            ++count;
    }
    return count;
}

} // namespace storefixtures
