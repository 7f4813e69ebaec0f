/*
 * Decides between light and dark from three sources of falling priority. The first two are parsed
 * into optionals, where nullopt means no opinion, and resolve() takes the first that has one; the
 * window colour comes last because it yields an answer for any input.
 */
#include "platform/Appearance.h"

#include <QtGlobal>

namespace AppearanceRules {

std::optional<Appearance> overrideFromEnvironment() {
    if (!qEnvironmentVariableIsSet("BURROWLY_APPEARANCE"))
        return std::nullopt;
    return parseOverride(qgetenv("BURROWLY_APPEARANCE"));
}

std::optional<Appearance> parseOverride(const QByteArray &value) {
    // Normalised before comparing, so " Dark " matches "dark".
    const QByteArray word = value.trimmed().toLower();
    if (word == "light")
        return Appearance::light;
    if (word == "dark")
        return Appearance::dark;
    return std::nullopt;
}

std::optional<Appearance> fromColorScheme(uint value) {
    switch (value) {
    case 1:
        return Appearance::dark;
    case 2:
        return Appearance::light;
    default:
        return std::nullopt;
    }
}

// Lightness 127 gives dark and 128 gives light; an invalid colour counts as light.
Appearance fromWindowColor(const QColor &window) {
    // HSL lightness (0..255): below the midpoint the window background reads as dark.
    return window.isValid() && window.lightness() < 128 ? Appearance::dark : Appearance::light;
}

Appearance resolve(std::optional<Appearance> override, std::optional<Appearance> portal,
                   const QColor &window) {
    if (override)
        return *override;
    if (portal)
        return *portal;
    return fromWindowColor(window);
}

} // namespace AppearanceRules
