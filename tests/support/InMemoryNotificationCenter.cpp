/*
 * Answers status, authorization and add requests through queued calls on this object, so a
 * callback never runs inside the method that took it. The answers need a running event loop in the
 * object's thread and use the fields as they stand then, not at the call.
 */
#include "InMemoryNotificationCenter.h"

#include <QMetaObject>

void InMemoryNotificationCenter::getAuthorizationStatus(StatusCallback callback) {
    QMetaObject::invokeMethod(
        this,
        [this, callback]() {
            ++statusReads;
            callback(status);
        },
        Qt::QueuedConnection);
}

void InMemoryNotificationCenter::requestAuthorization(RequestCallback callback) {
    QMetaObject::invokeMethod(
        this,
        [this, callback]() {
            ++authorizationRequests;
            if (grantOnRequest)
                status = AuthorizationStatus::authorized;
            callback(grantOnRequest, requestError);
        },
        Qt::QueuedConnection);
}

void InMemoryNotificationCenter::setNotificationCategories(const QList<Category> &newCategories) {
    categories = newCategories;
}

void InMemoryNotificationCenter::add(const QString &identifier, const Content &content,
                                     AddCallback callback) {
    // Recorded before queueing, since the lambda runs in this object's thread whoever called.
    addCallers.append(QThread::currentThread());
    QMetaObject::invokeMethod(
        this,
        [this, identifier, content, callback]() {
            // A refused add leaves no entry, and a repeated identifier is appended again.
            if (!addError)
                added.append({identifier, content});
            callback(addError);
        },
        Qt::QueuedConnection);
}
