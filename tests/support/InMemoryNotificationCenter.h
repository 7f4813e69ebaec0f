#pragma once

#include <QThread>

#include "platform/NotificationCenter.h"

#include <QList>
#include <QPair>

// A notification centre that keeps everything in memory and answers on the next turn of
// the event loop, as a real service would; tests set the answers it gives.
class InMemoryNotificationCenter : public NotificationCenter {
    Q_OBJECT

public:
    using NotificationCenter::NotificationCenter;

    AuthorizationStatus status = AuthorizationStatus::authorized;
    // What a request for authorisation does: grant (status becomes authorized) or fail
    // with this error.
    bool grantOnRequest = true;
    std::optional<QString> requestError;
    // An error the centre answers every add with.
    std::optional<QString> addError;

    int statusReads = 0;
    int authorizationRequests = 0;
    QList<Category> categories;
    QList<QPair<QString, Content>> added;
    // The thread each add() was called on: the centre is a main-thread service.
    QList<QThread *> addCallers;

    void getAuthorizationStatus(StatusCallback callback) override;
    void requestAuthorization(RequestCallback callback) override;
    void setNotificationCategories(const QList<Category> &newCategories) override;
    void add(const QString &identifier, const Content &content, AddCallback callback) override;
};
