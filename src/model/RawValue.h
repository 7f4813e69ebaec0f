#pragma once

#include <QList>
#include <QString>

#include <optional>

// Enumerations stored in JSON by a raw string value share one spelling:
//   fromRawValue<InboxStatus>(u"new"_s)   -> std::optional<InboxStatus>
//   allCases<InboxStatus>()               -> every case in declaration order
// Each enumeration specialises both next to its own definition.
template <typename Enum> std::optional<Enum> fromRawValue(const QString &raw);
template <typename Enum> const QList<Enum> &allCases();
