#pragma once

#include <QByteArray>
#include <QColor>

#include <functional>
#include <optional>

// Light or dark look of the desktop. Interface colours are resolved against it each
// time something is drawn.
enum class Appearance { light, dark };

// Where the current appearance comes from. The one Linux implementation reads the
// desktop's colour-scheme preference (PortalAppearanceSource); tests hand in their own.
class AppearanceSource {
public:
    virtual ~AppearanceSource() = default;

    virtual Appearance current() const = 0;

    // Called on the main thread whenever current() changes; replaces an earlier handler.
    virtual void setChangeHandler(std::function<void(Appearance)> handler) = 0;
};

namespace AppearanceRules {

// BURROWLY_APPEARANCE=light|dark (case-insensitive, surrounding blanks ignored) pins the
// appearance for screenshots and tests; anything else, or no variable, pins nothing.
std::optional<Appearance> overrideFromEnvironment();
std::optional<Appearance> parseOverride(const QByteArray &value);

// The value of org.freedesktop.appearance color-scheme: 1 prefers dark, 2 prefers light,
// 0 (no preference) and unknown values say nothing.
std::optional<Appearance> fromColorScheme(uint value);

// A dark window background means a dark desktop theme.
Appearance fromWindowColor(const QColor &window);

// The override wins, then an explicit portal preference, then the palette.
Appearance resolve(std::optional<Appearance> override, std::optional<Appearance> portal,
                   const QColor &window);

} // namespace AppearanceRules
