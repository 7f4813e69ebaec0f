#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>

// The running companion processes as one another see them, and the control channel an
// --open launch uses to reach the interactive instance. Called on the main thread.
class InstanceBus : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // Process ids of the other companion instances, in the bus's order.
    virtual QList<qint64> otherInstancePids() = 0;
    // Says that this process runs the interface (--ui or --daemon), so that a second --ui
    // hands over to it instead of starting another tray icon and pet.
    virtual void announceInteractive() = 0;
    // Process ids of the other instances that run the interface.
    virtual QList<qint64> interactiveInstancePids() = 0;
    // Sends a control request to every listening instance; false when it could not be sent.
    virtual bool postControl(const QVariantMap &userInfo) = 0;
    // From now on, control requests from other companion instances arrive as
    // controlReceived. Requests from anyone else are dropped.
    virtual void listenForControl() = 0;

Q_SIGNALS:
    void controlReceived(const QVariantMap &userInfo);
};
