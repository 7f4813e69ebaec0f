/*
 * Both directions go through title(), so a reworded title is still recognised when the picker is
 * read back, as long as the three texts stay distinct.
 */
#include "ui/settings/DraftSettingsModeTitles.h"

using namespace Qt::StringLiterals;

namespace DraftSettingsModeTitles {

QString title(DraftSettingsMode mode) {
    switch (mode) {
    case DraftSettingsMode::defaultSettings:
        return u"跟随 Claude Code"_s;
    case DraftSettingsMode::custom:
        return u"自定义 API"_s;
    case DraftSettingsMode::existing:
        return u"沿用旧配置"_s;
    }
    // Reached only by a value that matches none of the cases above.
    return {};
}

DraftSettingsMode mode(const QString &title) {
    if (title == DraftSettingsModeTitles::title(DraftSettingsMode::custom))
        return DraftSettingsMode::custom;
    if (title == DraftSettingsModeTitles::title(DraftSettingsMode::existing))
        return DraftSettingsMode::existing;
    return DraftSettingsMode::defaultSettings;
}

} // namespace DraftSettingsModeTitles
