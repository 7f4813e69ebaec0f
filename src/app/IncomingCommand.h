#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// One command line of the notifier protocol. Only `cmd` is required; every value present
// must be a string (null counts as absent), and keys we do not know are ignored.
struct IncomingCommand {
    QString cmd;
    std::optional<QString> id;
    std::optional<QString> title;
    std::optional<QString> subtitle;
    std::optional<QString> body;
    std::optional<QString> url;
    std::optional<QString> threadId;
    std::optional<QString> sound;
    std::optional<QString> inboxItemId;

    bool operator==(const IncomingCommand &) const = default;

    static std::optional<IncomingCommand> fromJsonBytes(const QByteArray &line);
};
