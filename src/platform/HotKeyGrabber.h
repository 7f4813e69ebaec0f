#pragma once

#include <QObject>
#include <QString>

// The one system-wide shortcut of the companion, Ctrl+Alt+P, which toggles the inbox from
// anywhere. Called on the main thread; triggered() arrives on a later turn of its loop.
class HotKeyGrabber : public QObject {
    Q_OBJECT

public:
    static inline const QString displayShortcut = QStringLiteral("Ctrl+Alt+P");

    using QObject::QObject;

    // (Re)registers the shortcut; false when the desktop refused it (another client holds
    // it, or the display offers no global shortcuts) and the application goes without.
    virtual bool registerControlOptionP() = 0;
    virtual void unregister() = 0;

Q_SIGNALS:
    void triggered();
};
