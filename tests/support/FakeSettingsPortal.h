#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

// Stands in for xdg-desktop-portal's settings interface: answers the colour scheme on
// /org/freedesktop/portal/desktop and emits SettingChanged the way the real portal does.
class FakeSettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    static inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
    static inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");

    uint colorScheme = 0;
    bool hasReadOne = true;
    int reads = 0;

    // Exports the portal on the connection and takes the portal's bus name.
    bool publish(QDBusConnection bus);
    void unpublish(QDBusConnection bus);

    // What the real portal sends when the user switches the scheme.
    static bool emitSettingChanged(QDBusConnection bus, const QString &nameSpace, const QString &key,
                                   const QVariant &value);
    bool setColorScheme(QDBusConnection bus, uint scheme);

public Q_SLOTS:
    Q_SCRIPTABLE QDBusVariant ReadOne(const QString &nameSpace, const QString &key);
    // Version 1 answers with the value wrapped in a second variant.
    Q_SCRIPTABLE QDBusVariant Read(const QString &nameSpace, const QString &key);

private:
    bool isColorScheme(const QString &nameSpace, const QString &key);
};
