#include "platform/linux/LinuxWorkspace.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

void LinuxWorkspace::openUrl(const QUrl &url, bool activate) {
    // The browser raises its own window; freedesktop launchers have no "open in the
    // background" switch to honour a false activate.
    Q_UNUSED(activate);
    QDesktopServices::openUrl(url);
}

void LinuxWorkspace::openFile(const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void LinuxWorkspace::openDirectory(const QString &path) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
    QProcess process;
    process.setProgram(command->first());
    process.setArguments(command->mid(1));
    // In the notifier process stdin is the daemon's command stream; a settings app must not
    // inherit it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.startDetached();
}
