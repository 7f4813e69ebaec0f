#pragma once

#include "model/ChannelConfigLite.h"
#include "model/DaemonHealthStatus.h"
#include "model/InboxItem.h"

#include <QJsonObject>

// The records written back as the daemon writes them: every field under its key, an absent
// optional as a missing key. Decoding what these give must yield the same record.
namespace recordjson {
QJsonObject toJson(const InboxItem &item);
QJsonObject toJson(const DaemonHealthStatus &status);
QJsonObject toJson(const ChannelConfigLite &config);
} // namespace recordjson
