#pragma once

#include "app/core/NotificationRequest.h"

#include <QByteArray>
#include <QString>

#include <optional>

// One command line of the notifier protocol. Only `cmd` is required; every value present
// must be a string (null counts as absent), and keys we do not know are ignored.
struct IncomingCommand {
    QString cmd;
    // id and the notification's fields, as given.
    NotificationRequestFields fields;

    bool operator==(const IncomingCommand &) const = default;

    static std::optional<IncomingCommand> fromJsonBytes(const QByteArray &line);
};
