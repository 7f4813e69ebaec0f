#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

// The running companion processes as one another see them, and the control channel an
// --open launch uses to reach the interactive instance. Called on the main thread.
//
// One process per session runs the interface: the owner of the application's own name.
// Others queue for it and take over, one at a time, when the owner ends.
class InstanceBus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // What a request/reply method hands back: the answer, or none when the other side did
    // not answer in time or refused.
    using MapReply = std::function<void(std::optional<QVariantMap> answer)>;
    using Answered = std::function<void(bool answered)>;

    // Process ids of the other companion instances, in the bus's order.
    virtual QList<qint64> otherInstancePids() = 0;
    // Says that this process runs the interface (--ui or --daemon), for anyone who watches.
    virtual void announceInteractive() = 0;
    // Sends a control request to every other instance and waits (turning the event loop)
    // until each answered or gave up; false when it could not be sent.
    virtual bool postControl(const QVariantMap &userInfo) = 0;
    // From now on, control requests from other companion instances arrive as
    // controlReceived. Requests from anyone else are dropped.
    virtual void listenForControl() = 0;

    // Sends a control request to every other instance at once; done gets the ids of those
    // that took it, in the bus's order, once all answered or timeoutMs passed.
    virtual void deliverControl(const QVariantMap &userInfo, int timeoutMs,
                                std::function<void(QList<qint64> answeredPids)> done) = 0;
    // Whether this process takes control requests before it listens (keeping them until
    // then) or refuses them, as one that will not show an interface must.
    virtual void setControlAccepted(bool accepted) = 0;

    // Asks for the application's name: true when this process owns it now (or the bus
    // cannot arrange a queue); otherwise it waits in the queue and
    // interfaceOwnershipAcquired comes when its turn comes.
    virtual bool queueForInterface() = 0;
    // Claims the application's name only when it is free (a process the desktop started to
    // answer a click); true when owned.
    virtual bool claimApplicationName() = 0;
    virtual void releaseApplicationName() = 0;
    // The process id of the name's owner when it is another process.
    virtual std::optional<qint64> interfaceOwnerPid() = 0;
    // The interface owner's side of a control request; done(false) when nobody owns the
    // name, or it refused or did not answer within timeoutMs.
    virtual void postControlToInterface(const QVariantMap &userInfo, int timeoutMs, Answered done) = 0;
    // Asks the interface owner to post a notification for this process; the answer is the
    // result line's map.
    virtual void postNotificationToInterface(const QVariantMap &request, int timeoutMs, MapReply done) = 0;
    // Hands the answer to a notification to the instance that posted it.
    virtual void postResponse(qint64 pid, const QString &actionIdentifier, const QVariantMap &userInfo,
                              int timeoutMs, Answered done) = 0;

    // Who posts notifications that another instance asked for: called with the request,
    // it answers once through reply.
    using NotificationPoster =
        std::function<void(const QVariantMap &request, std::function<void(QVariantMap)> reply)>;
    virtual void setNotificationPoster(NotificationPoster poster) = 0;

Q_SIGNALS:
    void controlReceived(const QVariantMap &userInfo);
    // This process took over the application's name from the one before it.
    void interfaceOwnershipAcquired();
    // Another instance handed over the answer to a notification this process posted.
    void responseReceived(const QString &actionIdentifier, const QVariantMap &userInfo);
    // org.freedesktop.Application on the application's name: Activate (or Open), an action
    // of the desktop entry, or the answer to a notification posted as application actions,
    // with the user info it was posted with and the process that posted it.
    void applicationActivated();
    void applicationActionActivated(const QString &actionName);
    void notificationActionActivated(const QString &actionIdentifier, const QVariantMap &userInfo,
                                     qint64 postedBy);
};
