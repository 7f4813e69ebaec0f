/*
 * Answers whether GNOME would show this application's notifications, by running the gsettings tool
 * as a child process and reading the one word it prints. The desktop id given at construction
 * becomes a settings path when a read starts, and the callback gets the result from the event
 * loop. Nothing is cached, so each read starts its own process, and only a clear "false" counts as
 * off.
 */
#include "platform/linux/GnomeNotificationSwitch.h"

#include "platform/linux/GSettingsCommand.h"

#include <QProcess>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

GnomeNotificationSwitch::GnomeNotificationSwitch(const QString &desktopId, QObject *parent)
    : QObject(parent)
    , m_desktopId(desktopId) {}

bool GnomeNotificationSwitch::appliesTo(const QProcessEnvironment &environment) {
    const QStringList desktops = environment.value(u"XDG_CURRENT_DESKTOP"_s).split(u':', Qt::SkipEmptyParts);
    return desktops.contains(u"GNOME"_s, Qt::CaseInsensitive);
}

QString GnomeNotificationSwitch::settingsPath(const QString &desktopId) {
    QString id = desktopId;
    if (id.endsWith(u".desktop"_s))
        id.chop(8);
    id = id.toLower();
    for (QChar &c : id) {
        // Only ASCII passes, so an accented letter becomes '-' too: "Org.Demo_App.desktop" ends as
        // "org-demo-app".
        const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
        if (!kept)
            c = u'-';
    }
    return u"/org/gnome/desktop/notifications/application/%1/"_s.arg(id);
}

void GnomeNotificationSwitch::readEnabled(std::function<void(bool enabled)> callback) {
    const QString gsettings = QStandardPaths::findExecutable(u"gsettings"_s);
    if (gsettings.isEmpty()) {
        // Queued so that the callback never runs inside readEnabled() itself, just as when a
        // process has to answer.
        QMetaObject::invokeMethod(
            this, [callback] { callback(true); }, Qt::QueuedConnection);
        return;
    }
    auto *process = new QProcess(this);
    process->setStandardErrorFile(QProcess::nullDevice());
    // Whatever ends the run (an answer, a missing schema, a failed start) ends it here once.
    connect(process, &QProcess::finished, this,
            [process, callback](int exitCode, QProcess::ExitStatus status) {
                process->deleteLater();
                const QByteArray answer = process->readAllStandardOutput().trimmed();
                callback(!(status == QProcess::NormalExit && exitCode == 0 && answer == "false"));
            });
    connect(process, &QProcess::errorOccurred, this, [process, callback](QProcess::ProcessError error) {
        // A crash also emits finished(), so answering here for it would call back twice; a failed
        // start emits only this signal.
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        callback(true);
    });
    process->start(
        gsettings,
        GSettingsCommand::get(GSettingsCommand::schemaAt(schema, settingsPath(m_desktopId)), u"enable"_s));
}
