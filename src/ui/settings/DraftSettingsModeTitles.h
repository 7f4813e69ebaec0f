#pragma once

#include "store/DraftSettingsMode.h"

#include <QString>

// The titles the settings window's picker shows for each mode. The picker is read back
// by title, so every text that is not one of the other two titles, the empty one of a
// picker with nothing selected included, means following Claude Code.
namespace DraftSettingsModeTitles {

QString title(DraftSettingsMode mode);
DraftSettingsMode mode(const QString &title);

} // namespace DraftSettingsModeTitles
