#pragma once

#include "app/core/NotificationRequest.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// What this process is for, decided once from the command line.
struct LaunchMode {
    struct standaloneUI {
        bool openOnLaunch = false;
        std::optional<QString> itemId;
        bool togglePet = false;
        bool enableDock = false;
        bool operator==(const standaloneUI &) const = default;
    };
    struct openControl {
        std::optional<QString> itemId;
        bool togglePet = false;
        bool enableDock = false;
        // Shows the inbox window when hidden and hides it when shown, as Ctrl+Alt+P does:
        // the command a desktop's own shortcut runs where the companion cannot grab one.
        bool toggleInbox = false;
        bool operator==(const openControl &) const = default;
    };
    using oneShot = NotificationRequest;
    struct daemon {
        bool operator==(const daemon &) const = default;
    };
    struct statusOnly {
        bool operator==(const statusOnly &) const = default;
    };
    struct clickHandlerOnly {
        bool operator==(const clickHandlerOnly &) const = default;
    };

    using Value = std::variant<standaloneUI, openControl, oneShot, daemon, statusOnly, clickHandlerOnly>;
    Value value;

    template <typename T> bool is() const { return std::holds_alternative<T>(value); }
    template <typename T> const T *get() const { return std::get_if<T>(&value); }
    // Modes that build the menu-bar application and therefore need a display.
    bool isInteractive() const { return is<standaloneUI>() || is<daemon>(); }

    bool operator==(const LaunchMode &) const = default;
};

// The arguments without the program path in, the mode out. Never fails, never prints.
LaunchMode parseArgs(const QStringList &arguments);
