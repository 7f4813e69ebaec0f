/*
 * Turns each input line into an answer on the output, a signal for the interface, or, for notify,
 * both. handleDaemonLine parses the line and chooses by cmd. The answers to status and notify are
 * written from delivery callbacks, so they may come after the answers to later lines, and the id
 * ties them to their commands.
 */
#include "app/NotifierProtocol.h"

#include "app/IncomingCommand.h"
#include "app/LaunchMode.h"

using namespace Qt::StringLiterals;

NotifierProtocol::NotifierProtocol(const OutputWriter &output, NotificationDelivery &delivery,
                                   QObject *parent)
    : QObject(parent)
    , m_output(output)
    , m_delivery(delivery) {
    // Queued signals copy their arguments through the meta-type system, and two of the signals
    // here carry this type.
    qRegisterMetaType<std::optional<QString>>();
}

void NotifierProtocol::emitReadyLine() {
    // The callback captures the writer and not the protocol, so only the writer has to outlive the
    // request.
    const OutputWriter *output = &m_output;
    m_delivery.currentStatus([output](NotificationDelivery::Status status) {
        output->emit({{u"type"_s, u"ready"_s}, {u"authStatus"_s, authStatusString(status)}});
    });
}

void NotifierProtocol::handleDaemonLine(const QByteArray &line) {
    // A blank line gets no answer, unlike one that cannot be parsed.
    if (line.isEmpty())
        return;
    const std::optional<IncomingCommand> command = IncomingCommand::fromJsonBytes(line);
    if (!command) {
        // No id is sent, since none could be read from the line.
        m_output.emit({{u"type"_s, u"result"_s}, {u"ok"_s, false}, {u"error"_s, u"Invalid JSON command"_s}});
        return;
    }
    // A command without an id is answered with an empty one, so the key is present either way.
    const QString id = command->id.value_or(QString());

    if (command->cmd == u"ping") {
        m_output.emit({{u"type"_s, u"pong"_s}, {u"id"_s, id}});
    } else if (command->cmd == u"status") {
        const OutputWriter *output = &m_output;
        m_delivery.currentStatus([output, id](NotificationDelivery::Status status) {
            output->emit(
                {{u"type"_s, u"status"_s}, {u"id"_s, id}, {u"authStatus"_s, authStatusString(status)}});
        });
    } else if (command->cmd == u"notify") {
        NotificationDelivery::Request request;
        // Only a missing id is replaced by a new one; an empty string that was sent is kept.
        request.id = command->id ? *command->id : newNotificationId();
        request.title = command->title.value_or(u"Burrowly"_s);
        request.subtitle = command->subtitle;
        request.body = command->body.value_or(QString());
        request.url = command->url;
        request.threadId = command->threadId;
        request.sound = command->sound;
        request.inboxItemId = command->inboxItemId;
        // Emitted before delivery, so the interface announces the item whatever the delivery
        // reports.
        Q_EMIT notifyReceived(request.title, request.body, request.inboxItemId);
        const OutputWriter *output = &m_output;
        m_delivery.deliverNotification(request,
                                       [output](const QJsonObject &result) { output->emit(result); });
    } else if (command->cmd == u"inbox_updated") {
        // This command and show_inbox write no answer line; their only effect is the signal.
        Q_EMIT inboxUpdateRequested();
    } else if (command->cmd == u"show_inbox") {
        Q_EMIT showInboxRequested(command->inboxItemId);
    } else {
        // The comparison is case-sensitive, so "Ping" ends up here.
        m_output.emit({{u"type"_s, u"result"_s},
                       {u"id"_s, id},
                       {u"ok"_s, false},
                       {u"error"_s, u"Unknown command: "_s + command->cmd}});
    }
}
