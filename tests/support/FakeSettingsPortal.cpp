/*
 * Serves one setting over D-Bus from a public field and answers other keys with an error. Both
 * read slots count the call first, so refused lookups count too. setColorScheme stores the value
 * before sending the signal, so a client that reads again on it gets the new one.
 */
#include "FakeSettingsPortal.h"

using namespace Qt::StringLiterals;

// The object is exported before the name is taken, so a client that waits for the name finds it
// answering.
bool FakeSettingsPortal::publish(QDBusConnection bus) {
    return bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
           bus.registerService(service);
}

void FakeSettingsPortal::unpublish(QDBusConnection bus) {
    bus.unregisterService(service);
    bus.unregisterObject(path);
}

bool FakeSettingsPortal::emitSettingChanged(QDBusConnection bus, const QString &nameSpace, const QString &key,
                                            const QVariant &value) {
    QDBusMessage signal =
        QDBusMessage::createSignal(path, u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
    // The signal's third argument is a D-Bus variant; without the QDBusVariant wrapper a uint
    // would go out as a plain u.
    signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
    return bus.send(signal);
}

bool FakeSettingsPortal::setColorScheme(QDBusConnection bus, uint scheme) {
    colorScheme = scheme;
    return emitSettingChanged(bus, u"org.freedesktop.appearance"_s, u"color-scheme"_s, scheme);
}

bool FakeSettingsPortal::isColorScheme(const QString &nameSpace, const QString &key) {
    if (nameSpace == u"org.freedesktop.appearance"_s && key == u"color-scheme"_s)
        return true;
    // This already answers the call, so the empty variant the read slots then return is not sent.
    sendErrorReply(u"org.freedesktop.portal.Error.NotFound"_s, u"Requested setting not found"_s);
    return false;
}

QDBusVariant FakeSettingsPortal::ReadOne(const QString &nameSpace, const QString &key) {
    ++reads;
    if (!hasReadOne) {
        sendErrorReply(QDBusError::UnknownMethod, u"No such method"_s);
        return {};
    }
    if (!isColorScheme(nameSpace, key))
        return {};
    return QDBusVariant(colorScheme);
}

QDBusVariant FakeSettingsPortal::Read(const QString &nameSpace, const QString &key) {
    ++reads;
    if (!isColorScheme(nameSpace, key))
        return {};
    // With colorScheme 1 the caller gets a variant holding a variant holding 1, where ReadOne
    // gives a single variant.
    return QDBusVariant(QVariant::fromValue(QDBusVariant(colorScheme)));
}
