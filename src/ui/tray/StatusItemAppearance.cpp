/*
 * Derives the tray badge and tool tip from mood, open count and health, through two separate
 * chains of conditions.
 */
#include "ui/tray/StatusItemAppearance.h"

using namespace Qt::StringLiterals;

StatusItemAppearance StatusItemAppearance::compute(const PetMood &mood, int openCount,
                                                   const std::optional<DaemonHealthStatus> &health) {
    StatusItemAppearance appearance;
    appearance.mood = mood;
    // The count outranks the mood here, but offline comes first in the tool tip: offline with 3
    // open items shows badge 3 beside "未连接".
    if (openCount > 0)
        appearance.badge = openCount >= 100 ? u"99+"_s : QString::number(openCount);
    else if (mood.kind == PetMood::Case::working)
        appearance.badge = u"…"_s;

    const QString space = health ? health->primarySpaceName() : u"Burrowly"_s;
    QString rest;
    if (mood.kind == PetMood::Case::offline)
        rest = space + u" 未连接"_s;
    else if (openCount > 0)
        rest = QString::number(openCount) + u" 条待处理"_s;
    else
        rest = space + u" 已连接"_s;
    appearance.toolTip = u"Burrowly Channel · "_s + rest;
    return appearance;
}
