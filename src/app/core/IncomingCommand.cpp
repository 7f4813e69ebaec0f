/*
 * Turns one line of protocol JSON into a command, or into nullopt when the line is not a JSON
 * object or the reader reports a failed value.
 */
#include "app/core/IncomingCommand.h"

#include "model/JsonReader.h"

using namespace Qt::StringLiterals;

std::optional<IncomingCommand> IncomingCommand::fromJsonBytes(const QByteArray &line) {
    const std::optional<QJsonObject> object = parseJsonObject(line);
    if (!object)
        return std::nullopt;
    JsonReader json(*object);
    IncomingCommand command;
    command.cmd = json.string(u"cmd"_s);
    command.fields.id = json.optionalString(u"id"_s);
    command.fields.title = json.optionalString(u"title"_s);
    command.fields.subtitle = json.optionalString(u"subtitle"_s);
    command.fields.body = json.optionalString(u"body"_s);
    command.fields.url = json.optionalString(u"url"_s);
    command.fields.threadId = json.optionalString(u"threadId"_s);
    command.fields.sound = json.optionalString(u"sound"_s);
    command.fields.inboxItemId = json.optionalString(u"inboxItemId"_s);
    // Checked once after all reads, so one bad field rejects the whole line instead of yielding a
    // half-filled command.
    if (!json.ok())
        return std::nullopt;
    return command;
}
