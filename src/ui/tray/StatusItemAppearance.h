#pragma once

#include "model/DaemonHealthStatus.h"
#include "model/PetMood.h"

#include <QString>

#include <optional>

// What the tray item says about the inbox, worked out from the store's values alone: the
// badge the icon carries in place of a title (a tray has none beside its icon) and the
// tool tip.
struct StatusItemAppearance {
    PetMood mood;
    // The open count ("99+" from 100), "…" while the agent works with nothing open, or
    // empty for no badge.
    QString badge;
    QString toolTip;

    static StatusItemAppearance compute(const PetMood &mood, int openCount,
                                        const std::optional<DaemonHealthStatus> &health);

    bool operator==(const StatusItemAppearance &) const = default;
};
