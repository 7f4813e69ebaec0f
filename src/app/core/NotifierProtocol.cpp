/*
 * Decodes each input line into a command and answers it or passes it on. Lines that fail to
 * decode, pings and unknown commands are answered on the calling thread; the rest are posted to
 * this object's thread, where handleCommand runs them. A pong can therefore be written before the
 * answer to an earlier status command.
 */
#include "app/core/NotifierProtocol.h"

#include "app/core/IncomingCommand.h"
#include "app/core/LaunchMode.h"

#include <QThread>

using namespace Qt::StringLiterals;

namespace {
// Must match the branches of handleCommand: a name missing here is answered as unknown, and one
// listed here without a branch there gets no answer.
const QStringList mainThreadCommands{u"status"_s, u"notify"_s, u"inbox_updated"_s, u"show_inbox"_s};
} // namespace

NotifierProtocol::NotifierProtocol(const OutputWriter &output, NotificationDelivery &delivery,
                                   QObject *parent)
    : QObject(parent)
    , m_output(output)
    , m_delivery(delivery) {
    // Lets std::optional<QString> signal arguments travel through queued connections.
    qRegisterMetaType<std::optional<QString>>();
}

void NotifierProtocol::emitReadyLine() {
    // The callback captures the writer, not this, so it needs only the writer to outlive it.
    const OutputWriter *output = &m_output;
    m_delivery.currentStatus([output](NotificationDelivery::Status status) {
        output->writeLine({{u"type"_s, u"ready"_s}, {u"authStatus"_s, authStatusString(status)}});
    });
}

void NotifierProtocol::handleDaemonLine(const QByteArray &line) {
    if (line.isEmpty())
        return;
    const std::optional<IncomingCommand> command = IncomingCommand::fromJsonBytes(line);
    if (!command) {
        writeBadLine();
        return;
    }
    // A command without an id is answered with an empty id string.
    const QString id = command->fields.id.value_or(QString());
    // Answers that need nothing but the line leave from the reader thread at once.
    if (command->cmd == u"ping") {
        m_output.writeLine({{u"type"_s, u"pong"_s}, {u"id"_s, id}});
        return;
    }
    if (!mainThreadCommands.contains(command->cmd)) {
        m_output.writeLine({{u"type"_s, u"result"_s},
                            {u"id"_s, id},
                            {u"ok"_s, false},
                            {u"error"_s, u"Unknown command: "_s + command->cmd}});
        return;
    }
    // Everything else touches the notification centre, the store or the interface, which
    // live on the main thread: the one switch of threads happens here.
    // A caller on the main thread itself could never see a slot come free.
    const bool counted = QThread::currentThread() != thread();
    // Blocks the reader while 256 posted commands have not started yet; the 257th waits until one
    // begins.
    if (counted)
        m_queueSlots.acquire();
    QMetaObject::invokeMethod(
        this,
        [this, counted, command = *command] {
            // Released before the command runs, so slots count waiting commands only, and only if
            // this one took a slot.
            if (counted)
                m_queueSlots.release();
            handleCommand(command);
        },
        Qt::QueuedConnection);
}

void NotifierProtocol::handleOverlongLine() {
    writeBadLine();
}

void NotifierProtocol::writeBadLine() {
    m_output.writeLine({{u"type"_s, u"result"_s}, {u"ok"_s, false}, {u"error"_s, u"Invalid JSON command"_s}});
}

void NotifierProtocol::handleCommand(const IncomingCommand &command) {
    const QString id = command.fields.id.value_or(QString());
    if (command.cmd == u"status") {
        const OutputWriter *output = &m_output;
        m_delivery.currentStatus([output, id](NotificationDelivery::Status status) {
            output->writeLine(
                {{u"type"_s, u"status"_s}, {u"id"_s, id}, {u"authStatus"_s, authStatusString(status)}});
        });
    } else if (command.cmd == u"notify") {
        // Defaults are filled in once, so the signal and the delivery see the same title and body.
        const NotificationRequest request = command.fields.request();
        Q_EMIT notifyReceived(request.title, request.body, request.inboxItemId);
        const OutputWriter *output = &m_output;
        m_delivery.deliverNotification(request,
                                       [output](const QJsonObject &result) { output->writeLine(result); });
    } else if (command.cmd == u"inbox_updated") {
        Q_EMIT inboxUpdateRequested();
    } else if (command.cmd == u"show_inbox") {
        Q_EMIT showInboxRequested(command.fields.inboxItemId);
    }
}
