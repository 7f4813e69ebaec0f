#pragma once

#include "platform/HotKeyGrabber.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>

class QDBusPendingCallWatcher;

// Ctrl+Alt+P through KDE's own shortcut service (org.kde.kglobalaccel), which keeps
// working on Plasma's Wayland session whichever application has focus. The action is
// registered under our component, Ctrl+Alt+P is asked for, and the component's
// globalShortcutPressed signal is the trigger. A shortcut the user already chose for us
// in System Settings wins over the one we ask for.
class KGlobalAccelHotKeyGrabber final : public HotKeyGrabber {
    Q_OBJECT

public:
    static inline const QString service = QStringLiteral("org.kde.kglobalaccel");
    static inline const QString path = QStringLiteral("/kglobalaccel");
    static inline const QString interface = QStringLiteral("org.kde.KGlobalAccel");
    static inline const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
    static inline const QString componentUnique = QStringLiteral("burrowly-channel");
    static inline const QString actionUnique = QStringLiteral("open-inbox");
    // Qt::CTRL | Qt::ALT | Qt::Key_P, the key code kglobalaccel's interface speaks.
    static constexpr int controlAltP = 0x04000000 | 0x08000000 | 0x50;

    explicit KGlobalAccelHotKeyGrabber(QObject *parent = nullptr);
    // For tests: a private bus with a service of the test's own.
    explicit KGlobalAccelHotKeyGrabber(const QDBusConnection &bus, QObject *parent = nullptr);
    ~KGlobalAccelHotKeyGrabber() override;

    // True when the service answers; the binding itself completes later.
    bool registerControlOptionP() override;
    void unregister() override;

    // The action's identity as kglobalaccel keys it: component and action, unique and
    // friendly names.
    static QStringList actionId();
    // The keys the service reported active for the action after the last registration
    // (empty until it answers, or when another component holds Ctrl+Alt+P).
    QList<int> activeKeys() const { return m_activeKeys; }

Q_SIGNALS:
    // The service answered the registration (for tests and diagnostics).
    void bound();

private Q_SLOTS:
    void onPressed(const QString &component, const QString &action, qlonglong timestamp);

private:
    void onComponent(QDBusPendingCallWatcher *watcher);

    QDBusConnection m_bus;
    QString m_componentPath;
    QList<int> m_activeKeys;
    bool m_registered = false;
};
