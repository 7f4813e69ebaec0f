/*
 * Works out whether the desktop wants light or dark and reports changes. Three inputs meet in
 * recompute(): an override read once from the environment, the portal's last answer and the
 * palette's window colour. Portal answers arrive later, from a first read or from change signals,
 * and pass through setPortalValue(); palette changes come in through an application event filter.
 * With an override set, neither is followed, so the value found at construction stays.
 */
#include "platform/linux/PortalAppearanceSource.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QEvent>
#include <QGuiApplication>
#include <QPalette>

#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kService = u"org.freedesktop.portal.Desktop"_s;
const QString kPath = u"/org/freedesktop/portal/desktop"_s;
const QString kInterface = u"org.freedesktop.portal.Settings"_s;
const QString kNamespace = u"org.freedesktop.appearance"_s;
const QString kKey = u"color-scheme"_s;

// Read (version 1 of the interface) wraps the value in one more variant than ReadOne;
// peel every layer so both read the same.
QVariant unwrap(QVariant value) {
    // A Read answer is a variant in a variant: the caller takes off the outer one, the first round
    // here the inner one, and the second round stops at the plain number. The cap of four ends the
    // loop on a value nested deeper, which comes back still wrapped.
    for (int depth = 0; depth < 4; ++depth) {
        if (value.metaType() == QMetaType::fromType<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        else if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
            const QDBusArgument argument = value.value<QDBusArgument>();
            if (argument.currentType() != QDBusArgument::VariantType)
                break;
            value = qdbus_cast<QDBusVariant>(argument).variant();
        } else
            break;
    }
    return value;
}

// Gives an invalid colour without a GUI application, since a plain QCoreApplication has no palette
// to ask.
QColor paletteWindowColour() {
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return {};
    return QGuiApplication::palette().color(QPalette::Window);
}

} // namespace

PortalAppearanceSource::PortalAppearanceSource(QObject *parent)
    : PortalAppearanceSource(QDBusConnection::sessionBus(), parent) {}

PortalAppearanceSource::PortalAppearanceSource(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_override(AppearanceRules::overrideFromEnvironment()) {
    start();
}

void PortalAppearanceSource::start() {
    m_current = AppearanceRules::resolve(m_override, m_portal, paletteWindowColour());
    if (m_override)
        return;
    // Installed before the bus check, so palette changes are followed even without a bus.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    if (!m_bus.isConnected())
        return;
    // QtDBus matches the slot's signature against registered meta-types; until something
    // registers QDBusVariant the connect fails and no match rule reaches the bus.
    qRegisterMetaType<QDBusVariant>();
    if (!m_bus.connect(kService, kPath, kInterface, u"SettingChanged"_s, this,
                       SLOT(onSettingChanged(QString, QString, QDBusVariant)))) {
        static bool warned = false;
        if (!std::exchange(warned, true))
            qWarning("burrowly-companion: cannot follow the desktop's colour scheme: %s",
                     qPrintable(m_bus.lastError().message()));
    }
    // Read after subscribing, so a change made between the two still arrives as a signal; a failed
    // subscription still gets this one reading.
    readSetting(true);
}

void PortalAppearanceSource::readSetting(bool useReadOne) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, useReadOne ? u"ReadOne"_s : u"Read"_s);
    call << kNamespace << kKey;
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, useReadOne](QDBusPendingCallWatcher *w) { onReadFinished(w, useReadOne); });
}

// Falls back from ReadOne to Read at most once, as the second attempt passes false. Any other
// error leaves m_portal as it was. The watcher is still emitting its signal here, hence
// deleteLater().
void PortalAppearanceSource::onReadFinished(QDBusPendingCallWatcher *watcher, bool usedReadOne) {
    watcher->deleteLater();
    const QDBusPendingReply<QDBusVariant> reply = *watcher;
    if (reply.isError()) {
        // Portals before version 2 of the settings interface only have Read.
        if (usedReadOne && reply.error().type() == QDBusError::UnknownMethod)
            readSetting(false);
        return;
    }
    setPortalValue(reply.argumentAt<0>().variant());
}

void PortalAppearanceSource::onSettingChanged(const QString &nameSpace, const QString &key,
                                              const QDBusVariant &value) {
    if (nameSpace != kNamespace || key != kKey)
        return;
    setPortalValue(value.variant());
}

// A value that does not convert to an unsigned number clears the preference instead of keeping the
// old one.
void PortalAppearanceSource::setPortalValue(const QVariant &value) {
    const QVariant plain = unwrap(value);
    bool ok = false;
    const uint scheme = plain.toUInt(&ok);
    m_portal = ok ? AppearanceRules::fromColorScheme(scheme) : std::nullopt;
    recompute();
}

bool PortalAppearanceSource::eventFilter(QObject *watched, QEvent *event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange)
        recompute();
    return QObject::eventFilter(watched, event);
}

void PortalAppearanceSource::setChangeHandler(std::function<void(Appearance)> handler) {
    m_handler = std::move(handler);
}

// m_current is updated before the handler runs, so current() called from it gives the new value.
// An input change that leaves the result the same is not reported.
void PortalAppearanceSource::recompute() {
    const Appearance next = AppearanceRules::resolve(m_override, m_portal, paletteWindowColour());
    if (next == m_current)
        return;
    m_current = next;
    if (m_handler)
        m_handler(next);
}
