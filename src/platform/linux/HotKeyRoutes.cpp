/*
 * Decides which ways of making the shortcut global suit the session and builds one grabber out of
 * them. detect() reads the session's facts, hotKeyRoutes() turns them into an ordered list, and
 * makeHotKeyGrabber() creates a grabber for each entry. With several routes, a wrapper tries them
 * in that order at registration and forwards presses from the one that accepted.
 */
#include "platform/linux/HotKeyRoutes.h"

#include "platform/linux/GnomeCustomKeybinding.h"
#include "platform/linux/KGlobalAccelHotKeyGrabber.h"
#include "platform/linux/PortalHotKeyGrabber.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/XcbHotKeyGrabber.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// Registers through the first of its routes that takes the shortcut.
class FirstTakingHotKeyGrabber final : public HotKeyGrabber {
public:
    explicit FirstTakingHotKeyGrabber(std::vector<std::unique_ptr<HotKeyGrabber>> routes)
        : m_routes(std::move(routes)) {
        // Connected once here rather than at each registration, so registering again cannot make
        // one press fire twice.
        for (const auto &route : m_routes)
            connect(route.get(), &HotKeyGrabber::triggered, this, [this, grabber = route.get()] {
                // A route that is not the active one may still emit, for instance from a queued
                // press delivered after unregister(); it is dropped here.
                if (grabber == m_active)
                    Q_EMIT triggered();
            });
    }

    bool registerControlOptionP() override {
        // Lets go of the route held before, so a second registration starts again from the first
        // route and never holds two.
        unregister();
        for (const auto &route : m_routes) {
            if (route->registerControlOptionP()) {
                m_active = route.get();
                return true;
            }
        }
        return false;
    }

    void unregister() override {
        if (m_active)
            m_active->unregister();
        m_active = nullptr;
    }

private:
    std::vector<std::unique_ptr<HotKeyGrabber>> m_routes;
    // Points into m_routes, which owns the grabber; null while no route holds the shortcut.
    HotKeyGrabber *m_active = nullptr;
};

} // namespace

HotKeySession HotKeySession::detect(bool x11, const QProcessEnvironment &environment) {
    HotKeySession session;
    session.x11 = x11;
    // The server is asked only when the environment shows no Wayland, which still catches an
    // XWayland client started with those variables stripped.
    session.waylandSession = environment.value(u"XDG_SESSION_TYPE"_s) == u"wayland"_s ||
                             !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty() ||
                             (x11 && x11::serverIsXWayland());
    // The variable is a colon-separated list: "ubuntu:GNOME" splits into two names and the second
    // matches.
    session.gnome = environment.value(u"XDG_CURRENT_DESKTOP"_s)
                        .split(u':', Qt::SkipEmptyParts)
                        .contains(u"GNOME"_s, Qt::CaseInsensitive);
    return session;
}

QList<HotKeyRoute> hotKeyRoutes(const HotKeySession &session) {
    // This comes before the desktop check, so GNOME on a real X server uses the plain grab as
    // well. A session that is neither X nor known to be Wayland falls through to the D-Bus routes.
    if (session.x11 && !session.waylandSession)
        return {HotKeyRoute::x11Grab};
    // KDE's service can be installed (and so activatable) on GNOME too, where it would take
    // the key and never see it pressed.
    if (session.gnome)
        return {HotKeyRoute::shortcutsPortal, HotKeyRoute::gnomeCustomKeybinding};
    return {HotKeyRoute::kdeGlobalAccel, HotKeyRoute::shortcutsPortal};
}

std::unique_ptr<HotKeyGrabber> makeHotKeyGrabber(const QList<HotKeyRoute> &routes) {
    std::vector<std::unique_ptr<HotKeyGrabber>> grabbers;
    for (const HotKeyRoute route : routes) {
        switch (route) {
        case HotKeyRoute::x11Grab:
            grabbers.push_back(std::make_unique<XcbHotKeyGrabber>());
            break;
        case HotKeyRoute::kdeGlobalAccel:
            grabbers.push_back(std::make_unique<KGlobalAccelHotKeyGrabber>());
            break;
        case HotKeyRoute::shortcutsPortal:
            grabbers.push_back(std::make_unique<PortalHotKeyGrabber>());
            break;
        case HotKeyRoute::gnomeCustomKeybinding:
            grabbers.push_back(std::make_unique<GnomeCustomKeybinding>(
                QCoreApplication::applicationFilePath(),
                QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                    u"/burrowly-channel/gnome-shortcut.conf"_s));
            break;
        }
    }
    // A single route needs no wrapper. An empty list does get one, whose registration simply
    // returns false.
    if (grabbers.size() == 1)
        return std::move(grabbers.front());
    return std::make_unique<FirstTakingHotKeyGrabber>(std::move(grabbers));
}
