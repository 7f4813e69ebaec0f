#pragma once

#include "model/RawValue.h"

#include <QString>

// Processing state of an inbox item, stored in JSON as its raw value ("new",
// "dispatched", "drafted", "replied", "dismissed", "failed").
//
// Enumerators carry the lower-camel names of the states; "new" is a C++ keyword, so
// that one case is spelled newItem. Its raw value stays "new".
enum class InboxStatus { newItem, dispatched, drafted, replied, dismissed, failed };

// False exactly for replied and dismissed.
bool isOpen(InboxStatus status);
// The Chinese display text of the state ("新消息", "处理中", …).
QString label(InboxStatus status);
// The string written in the item file.
QString rawValue(InboxStatus status);

// Absent for any string that is not one of the six raw values (exact, case-sensitive).
template <> std::optional<InboxStatus> fromRawValue<InboxStatus>(const QString &raw);
// The six cases: newItem, dispatched, drafted, replied, dismissed, failed.
template <> const QList<InboxStatus> &allCases<InboxStatus>();
