#pragma once

class AppearanceSource;
class HotKeyGrabber;
class InstanceBus;
class NotificationCenter;
class TrayHost;
class WindowSystem;
class Workspace;

// The desktop services of one process, built once in main (tests hand in stand-ins).
// Nothing here is owned; every service outlives the objects that use it. A service the
// process cannot have (an appearance source without a display) is null.
struct PlatformServices {
    NotificationCenter *notificationCenter = nullptr;
    Workspace *workspace = nullptr;
    AppearanceSource *appearance = nullptr;
    InstanceBus *instanceBus = nullptr;
    HotKeyGrabber *hotKey = nullptr;
    WindowSystem *windowSystem = nullptr;
    TrayHost *trayHost = nullptr;
};
