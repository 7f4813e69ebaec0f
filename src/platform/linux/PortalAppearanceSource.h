#pragma once

#include "platform/Appearance.h"

#include <QDBusConnection>
#include <QObject>

#include <optional>

class QDBusPendingCallWatcher;
class QDBusVariant;

// The desktop's light or dark preference: org.freedesktop.appearance color-scheme from
// the settings portal where one runs (read once, then followed through SettingChanged),
// the window colour of the application palette where the portal is missing or has no
// preference, and BURROWLY_APPEARANCE above both. The portal is asked asynchronously, so
// construction never waits on the bus; until it answers the palette decides.
class PortalAppearanceSource : public QObject, public AppearanceSource {
    Q_OBJECT
public:
    explicit PortalAppearanceSource(QObject *parent = nullptr);
    // For tests: a private bus instead of the session bus.
    PortalAppearanceSource(const QDBusConnection &bus, QObject *parent);

    Appearance current() const override { return m_current; }
    void setChangeHandler(std::function<void(Appearance)> handler) override;

    // Whether the portal has answered with a preference (for diagnostics and tests).
    std::optional<Appearance> portalPreference() const { return m_portal; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    void onSettingChanged(const QString &nameSpace, const QString &key, const QDBusVariant &value);

private:
    void start();
    void readSetting(bool useReadOne);
    void onReadFinished(QDBusPendingCallWatcher *watcher, bool usedReadOne);
    void setPortalValue(const QVariant &value);
    void recompute();

    QDBusConnection m_bus;
    std::optional<Appearance> m_override;
    std::optional<Appearance> m_portal;
    Appearance m_current = Appearance::light;
    std::function<void(Appearance)> m_handler;
};
