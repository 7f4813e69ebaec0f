#include "platform/linux/LinuxWorkspace.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusUnixFileDescriptor>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {
const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString openUriInterface = u"org.freedesktop.portal.OpenURI"_s;
// We have no window handle to give the portal; it then places its dialogs by itself.
const QString noParentWindow;
} // namespace

LinuxWorkspace::LinuxWorkspace(const QDBusConnection &bus)
    : m_bus(bus) {}

void LinuxWorkspace::openUrl(const QUrl &url, bool activate) {
    // The browser raises its own window; neither opener has an "open in the background"
    // switch to honour a false activate.
    Q_UNUSED(activate);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != u"http"_s && scheme != u"https"_s))
        return;
    const QString text = url.toString(QUrl::FullyEncoded);
    if (portalRuns())
        callPortal(u"OpenURI"_s, {noParentWindow, text, QVariantMap{}}, text);
    else
        startDetached(u"xdg-open"_s, {text});
}

void LinuxWorkspace::openFile(const QString &path) {
    openLocalPath(u"OpenFile"_s, path);
}

void LinuxWorkspace::openDirectory(const QString &path) {
    openLocalPath(u"OpenDirectory"_s, path);
}

void LinuxWorkspace::openLocalPath(const QString &method, const QString &path) {
    // Absolute, so that xdg-open never reads a name as an option or a link.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (!portalRuns()) {
        startDetached(u"xdg-open"_s, {absolute});
        return;
    }
    // The portal takes the file as a descriptor, which also proves that we may read it.
    const int fd = ::open(QFile::encodeName(absolute).constData(), O_PATH | O_CLOEXEC);
    if (fd < 0) {
        startDetached(u"xdg-open"_s, {absolute});
        return;
    }
    const QDBusUnixFileDescriptor descriptor(fd); // keeps its own copy
    ::close(fd);
    callPortal(method, {noParentWindow, QVariant::fromValue(descriptor), QVariantMap{}}, absolute);
}

bool LinuxWorkspace::portalRuns() const {
    const QDBusConnectionInterface *bus = m_bus.isConnected() ? m_bus.interface() : nullptr;
    return bus && bus->isServiceRegistered(portalService).value();
}

void LinuxWorkspace::callPortal(const QString &method, const QVariantList &arguments,
                                const QString &fallbackTarget) {
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, openUriInterface, method);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), &m_context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, &m_context,
                     [watcher, fallbackTarget](QDBusPendingCallWatcher *) {
                         // An older portal without OpenDirectory, or one that refuses:
                         // the desktop's own opener still gets the request.
                         if (watcher->isError())
                             startDetached(u"xdg-open"_s, {fallbackTarget});
                         watcher->deleteLater();
                     });
}

void LinuxWorkspace::startDetached(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // In the notifier process stdin is the daemon's command stream; an opener must not
    // inherit it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.startDetached();
}

std::optional<QStringList> LinuxWorkspace::notificationSettingsCommand(const QString &searchPath) {
    const QStringList dirs = searchPath.split(u':', Qt::SkipEmptyParts);
    if (dirs.isEmpty())
        return std::nullopt;
    const QList<QStringList> candidates = {
        {u"gnome-control-center"_s, u"notifications"_s},
        {u"systemsettings"_s, u"kcm_notifications"_s},
        {u"xfce4-notifyd-config"_s},
    };
    for (const QStringList &candidate : candidates) {
        const QString found = QStandardPaths::findExecutable(candidate.first(), dirs);
        if (!found.isEmpty())
            return QStringList{found} + candidate.mid(1);
    }
    return std::nullopt;
}

void LinuxWorkspace::openNotificationSettings() {
    const std::optional<QStringList> command = notificationSettingsCommand(qEnvironmentVariable("PATH"));
    if (!command)
        return;
    startDetached(command->first(), command->mid(1));
}
