/*
 * Posts notifications over the D-Bus session bus with asynchronous calls, so results come back
 * through callbacks. A notification goes first to GTK's service; if that has no owner or answers
 * with an error, the same content goes to the freedesktop service, after its capabilities have
 * been asked for. The freedesktop path stores the id returned by the service in m_posted, which
 * lets a later ActionInvoked signal be turned back into the caller's identifier and userInfo,
 * until NotificationClosed drops the entry. Categories must be set before a notification is built,
 * because its buttons are read from m_categories at that moment.
 */
#include "platform/linux/FreedesktopNotificationCenter.h"

#include "platform/linux/GnomeNotificationSwitch.h"
#include "platform/linux/GtkNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
// These address the bus daemon itself, which can answer whether or not a notification service is
// running.
const QString busService = u"org.freedesktop.DBus"_s;
const QString busPath = u"/org/freedesktop/DBus"_s;
const QString busInterface = u"org.freedesktop.DBus"_s;

QDBusMessage busCall(const QString &method, const QVariantList &arguments) {
    QDBusMessage message = QDBusMessage::createMethodCall(busService, busPath, busInterface, method);
    message.setArguments(arguments);
    return message;
}

// Runs done(reply) once the call finishes.
template <typename Reply, typename F>
void onFinished(QObject *context, const QDBusPendingCall &call, F &&done) {
    // The watcher is a child of context, and context is also the receiver: if context is destroyed
    // first, done does not run, so lambdas passed here may capture this when context is this.
    auto *watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, done = std::forward<F>(done)]() {
                         // deleteLater only takes effect back in the event loop, so the watcher is
                         // still valid when the reply is built from it on the next line.
                         watcher->deleteLater();
                         done(Reply(*watcher));
                     });
}
} // namespace

FreedesktopNotificationCenter::FreedesktopNotificationCenter(QObject *parent)
    : FreedesktopNotificationCenter(QDBusConnection::sessionBus(), parent) {}

FreedesktopNotificationCenter::FreedesktopNotificationCenter(const QDBusConnection &connection,
                                                             QObject *parent)
    : NotificationCenter(parent)
    , m_bus(connection) {
    // Registering the type lets a Response be carried by queued signal connections.
    qRegisterMetaType<NotificationCenter::Response>();
    if (GnomeNotificationSwitch::appliesTo(QProcessEnvironment::systemEnvironment()))
        m_appSwitch = new GnomeNotificationSwitch(desktopEntry, this);
    // Without a bus there is nothing to subscribe to. The object stays usable: each request checks
    // the connection again and answers through its callback.
    if (!m_bus.isConnected())
        return;
    // Both signals come from the freedesktop service and carry the numeric id that Notify
    // returned, which the slots look up in m_posted.
    m_bus.connect(serviceName, objectPath, serviceName, u"ActionInvoked"_s, this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(serviceName, objectPath, serviceName, u"NotificationClosed"_s, this,
                  SLOT(onNotificationClosed(uint, uint)));
}

QString FreedesktopNotificationCenter::noBusError() const {
    const QString detail = m_bus.lastError().message();
    return detail.isEmpty() ? u"No D-Bus session bus is available."_s
                            : u"No D-Bus session bus is available: "_s + detail;
}

// Reachability is decided first and the GNOME switch is read only for a reachable service, so an
// absent service gives notDetermined even if the user has switched notifications off. Without a
// bus the callback runs before this method returns; otherwise it runs later.
void FreedesktopNotificationCenter::getAuthorizationStatus(StatusCallback callback) {
    if (!m_bus.isConnected()) {
        callback(AuthorizationStatus::notDetermined);
        return;
    }
    // NameHasOwner only asks and does not start the service, so a status query has no side effect;
    // starting it is left to requestAuthorization.
    onFinished<QDBusPendingReply<bool>>(
        this, m_bus.asyncCall(busCall(u"NameHasOwner"_s, {serviceName})),
        [this, callback = std::move(callback)](const QDBusPendingReply<bool> &reply) {
            const bool reachable = !reply.isError() && reply.value();
            if (!reachable || !m_appSwitch) {
                callback(reachable ? AuthorizationStatus::authorized : AuthorizationStatus::notDetermined);
                return;
            }
            m_appSwitch->readEnabled([callback](bool enabled) {
                callback(enabled ? AuthorizationStatus::authorized : AuthorizationStatus::denied);
            });
        });
}

void FreedesktopNotificationCenter::requestAuthorization(RequestCallback callback) {
    if (!m_bus.isConnected()) {
        callback(false, noBusError());
        return;
    }
    // The 0u is the flags argument and has to be unsigned to match the method's signature. The bus
    // answers with one code for a service it started and another for one already running; both are
    // successes, so only an error is checked.
    onFinished<QDBusPendingReply<uint>>(
        this, m_bus.asyncCall(busCall(u"StartServiceByName"_s, {serviceName, 0u})),
        [callback = std::move(callback)](const QDBusPendingReply<uint> &reply) {
            if (reply.isError())
                callback(false, reply.error().message());
            else
                callback(true, std::nullopt);
        });
}

// Replaces the whole set. Notifications already sent keep their buttons, since these travelled
// with the call.
void FreedesktopNotificationCenter::setNotificationCategories(const QList<Category> &categories) {
    m_categories = categories;
}

void FreedesktopNotificationCenter::add(const QString &identifier, const Content &content,
                                        AddCallback callback) {
    if (!m_bus.isConnected()) {
        callback(noBusError());
        return;
    }
    // The callback is copied into both routes, but only one of them ends up calling it: GTK on
    // success, the freedesktop route otherwise. The identifier and content are captured by value
    // because the caller's references may be gone when the fallback runs.
    addToGtk(identifier, content, callback,
             [this, identifier, content, callback]() { addToFreedesktop(identifier, content, callback); });
}

void FreedesktopNotificationCenter::addToFreedesktop(const QString &identifier, const Content &content,
                                                     AddCallback callback) {
    withCapabilities(
        [this, identifier, content, callback = std::move(callback)](const QStringList &capabilities) {
            sendNotify(identifier, content, capabilities, callback);
        });
}

void FreedesktopNotificationCenter::addToGtk(const QString &identifier, const Content &content,
                                             AddCallback callback, std::function<void()> otherwise) {
    onFinished<QDBusPendingReply<bool>>(
        this, m_bus.asyncCall(busCall(u"NameHasOwner"_s, {GtkNotifications::serviceName})),
        [this, identifier, content, callback, otherwise](const QDBusPendingReply<bool> &owned) {
            // A failed query is treated like a missing service, so the notification still gets its
            // chance on the freedesktop route.
            if (owned.isError() || !owned.value()) {
                otherwise();
                return;
            }
            QDBusMessage call =
                QDBusMessage::createMethodCall(GtkNotifications::serviceName, GtkNotifications::objectPath,
                                               GtkNotifications::serviceName, u"AddNotification"_s);
            // The process id is handed over along with the content and categories. Nothing is
            // added to m_posted on this route, so onActionInvoked does not report clicks on these
            // notifications.
            call.setArguments({desktopEntry, identifier,
                               GtkNotifications::notification(content, m_categories, qint64(::getpid()))});
            onFinished<QDBusPendingReply<>>(this, m_bus.asyncCall(call),
                                            [callback, otherwise](const QDBusPendingReply<> &reply) {
                                                if (reply.isError())
                                                    otherwise();
                                                else
                                                    callback(std::nullopt);
                                            });
        });
}

// Once an answer is cached, next runs at once, inside this call; before that it runs when the
// reply arrives. Callers must cope with both.
void FreedesktopNotificationCenter::withCapabilities(std::function<void(const QStringList &)> next) {
    if (m_capabilities) {
        next(*m_capabilities);
        return;
    }
    const QDBusMessage call =
        QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, u"GetCapabilities"_s);
    onFinished<QDBusPendingReply<QStringList>>(this, m_bus.asyncCall(call),
                                               [this, next](const QDBusPendingReply<QStringList> &reply) {
                                                   // Only a real answer is remembered: the service
                                                   // may simply not have been started yet.
                                                   if (reply.isError()) {
                                                       // An empty list means no optional feature is
                                                       // assumed, so the body is sent without markup
                                                       // escaping and the notification is still attempted.
                                                       next({});
                                                       return;
                                                   }
                                                   m_capabilities = reply.value();
                                                   next(*m_capabilities);
                                               });
}

// Notify takes actions as a flat list of alternating keys and labels, so entries must be appended
// in pairs. A category with one action "reply" titled "Reply" gives the default key, an empty
// label, "reply", "Reply". An unknown category leaves just the default pair, which stands for a
// click on the notification itself.
QStringList FreedesktopNotificationCenter::actionsFor(const QString &categoryIdentifier) const {
    QStringList actions{NotificationCenter::defaultActionIdentifier, QString()};
    for (const Category &category : m_categories) {
        if (category.identifier != categoryIdentifier)
            continue;
        for (const Action &action : category.actions)
            actions << action.identifier << action.title;
    }
    return actions;
}

void FreedesktopNotificationCenter::sendNotify(const QString &identifier, const Content &content,
                                               const QStringList &capabilities, AddCallback callback) {
    QVariantMap hints;
    hints.insert(u"desktop-entry"_s, desktopEntry);
    hints.insert(u"category"_s, notificationCategory);
    if (!content.threadIdentifier.isEmpty())
        hints.insert(u"x-burrowly-thread-id"_s, content.threadIdentifier);
    // The three cases exclude each other: no sound asks the server to stay silent, a file sound
    // passes its path, and any other kind falls back to the themed default name.
    if (!content.sound)
        hints.insert(u"suppress-sound"_s, true);
    else if (content.sound->kind == Sound::Kind::file)
        hints.insert(u"sound-file"_s, content.sound->filePath);
    else
        hints.insert(u"sound-name"_s, defaultSoundName);

    const bool markup = capabilities.contains(u"body-markup"_s);
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, serviceName, u"Notify"_s);
    // The order and types follow Notify's signature. The 0u means that no existing notification is
    // replaced, so adding the same identifier twice shows two; the -1 leaves the expiry time to
    // the server.
    call.setArguments({appName, 0u, appIcon, content.title,
                       composeBody(content.subtitle, content.body, markup),
                       actionsFor(content.categoryIdentifier), hints, -1});

    onFinished<QDBusPendingReply<uint>>(
        this, m_bus.asyncCall(call),
        [this, identifier, userInfo = content.userInfo, callback](const QDBusPendingReply<uint> &reply) {
            if (reply.isError()) {
                callback(reply.error().message());
                return;
            }
            // The server chooses the id, so the entry can only be stored once the reply is here.
            // It is stored before the callback reports success.
            m_posted.insert(reply.value(), Posted{identifier, userInfo});
            callback(std::nullopt);
        });
}

QString FreedesktopNotificationCenter::escapeMarkup(const QString &text) {
    QString escaped;
    escaped.reserve(text.size());
    // Going through the source character by character keeps the inserted ampersands from being
    // escaped again: "a<b & c" becomes "a&lt;b &amp; c". Chained replacements would have to handle
    // the ampersand first.
    for (const QChar c : text) {
        if (c == u'&')
            escaped += u"&amp;"_s;
        else if (c == u'<')
            escaped += u"&lt;"_s;
        else if (c == u'>')
            escaped += u"&gt;"_s;
        else
            escaped += c;
    }
    return escaped;
}

QString FreedesktopNotificationCenter::composeBody(const QString &subtitle, const QString &body,
                                                   bool escape) {
    // Joining comes before escaping, so both parts are covered. Subtitle "Ann" and body "Hi" give
    // "Ann", a newline and "Hi"; an empty subtitle adds no blank first line.
    const QString text = subtitle.isEmpty() ? body : subtitle + u'\n' + body;
    return escape ? escapeMarkup(text) : text;
}

void FreedesktopNotificationCenter::onActionInvoked(uint id, const QString &actionKey) {
    // Ids not found here, such as those of other applications or of closed notifications, are
    // ignored. The entry is kept after an action, as onNotificationClosed is what removes it.
    const auto it = m_posted.constFind(id);
    if (it == m_posted.constEnd())
        return;
    Q_EMIT responseReceived(Response{actionKey, it->identifier, it->userInfo});
}

void FreedesktopNotificationCenter::onNotificationClosed(uint id, uint reason) {
    Q_UNUSED(reason);
    // Every reason ends the entry alike, and removing an unknown id does nothing. Without this,
    // m_posted would grow with each notification.
    m_posted.remove(id);
}
