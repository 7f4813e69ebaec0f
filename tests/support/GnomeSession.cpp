#include "GnomeSession.h"

#include "PrivateSession.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace privatesession;

namespace {

// What the shell needs on its session bus, copied from the system's service directory.
const QStringList shellServices{
    u"ca.desrt.dconf"_s,
    u"org.a11y.Bus"_s,
    u"org.freedesktop.portal.Desktop"_s,
    u"org.freedesktop.impl.portal.desktop.gnome"_s,
    u"org.freedesktop.impl.portal.desktop.gtk"_s,
    u"org.freedesktop.impl.portal.PermissionStore"_s,
    u"org.gnome.Shell.Notifications"_s,
    u"org.gnome.Shell.PortalHelper"_s,
};

const QString remoteDesktop = u"org.gnome.Mutter.RemoteDesktop"_s;
const QString remoteSession = u"org.gnome.Mutter.RemoteDesktop.Session"_s;

// X keysyms of the characters a test types; Latin-1 maps to itself.
quint32 keysymOf(QChar c) {
    if (c == u'\n')
        return 0xff0d; // Return
    if (c.unicode() < 0x100)
        return c.unicode();
    return 0x01000000 | c.unicode();
}

quint32 keysymOf(const QString &name) {
    static const QHash<QString, quint32> named{
        {u"Escape"_s, 0xff1b}, {u"Return"_s, 0xff0d}, {u"Tab"_s, 0xff09},   {u"BackSpace"_s, 0xff08},
        {u"ctrl"_s, 0xffe3},   {u"alt"_s, 0xffe9},    {u"shift"_s, 0xffe1}, {u"super"_s, 0xffeb},
        {u"space"_s, 0x20},    {u"Down"_s, 0xff54},   {u"Up"_s, 0xff52},
    };
    if (const auto it = named.find(name); it != named.end())
        return *it;
    return name.size() == 1 ? keysymOf(name.at(0)) : 0;
}

} // namespace

GnomeSession::GnomeSession() = default;

GnomeSession::~GnomeSession() {
    if (!m_remoteSession.isEmpty())
        bus().call(QDBusMessage::createMethodCall(remoteDesktop, m_remoteSession, remoteSession, u"Stop"_s),
                   QDBus::Block, 2000);
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    for (const auto &daemon : m_daemons)
        stop(*daemon);
    stop(m_shell);
    m_buses.stop(m_root.path());
    if (QFileInfo(m_root.filePath(u"runtime/doc"_s)).isDir())
        QProcess::execute(u"fusermount"_s, {u"-u"_s, u"-z"_s, m_root.filePath(u"runtime/doc"_s)});
}

bool GnomeSession::available() {
    for (const QString &program : {u"gnome-shell"_s, u"dbus-daemon"_s, u"gsettings"_s, u"Xwayland"_s})
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    for (const QString &service : shellServices)
        if (!QFile::exists(u"/usr/share/dbus-1/services/%1.service"_s.arg(service)))
            return false;
    return true;
}

bool GnomeSession::start() {
    if (!m_root.isValid()) {
        m_error = u"no temporary directory"_s;
        return false;
    }
    QDir root(m_root.path());
    makeRoot(m_root.path(), {u"home"_s, u"config"_s, u"data"_s, u"services"_s});
    copySystemServices(shellServices, root.filePath(u"services"_s));

    m_environment = privateEnvironment(m_root.path());
    m_environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"GNOME"_s);

    // Without a system bus of its own the shell dies at start where systemd's seat
    // directory exists.
    if (!m_buses.start(m_root.path(), m_environment, &m_error))
        return false;

    // A lock screen would otherwise queue its own banner before any of ours.
    run(u"gsettings"_s, {u"set"_s, u"org.gnome.desktop.screensaver"_s, u"lock-enabled"_s, u"false"_s});
    // Input parks the pointer at the top left before every click: the hot corner there
    // would open the overview each time.
    run(u"gsettings"_s, {u"set"_s, u"org.gnome.desktop.interface"_s, u"enable-hot-corners"_s, u"false"_s});
    // New windows in the middle of the screen, where a test can click them.
    run(u"gsettings"_s, {u"set"_s, u"org.gnome.mutter"_s, u"center-new-windows"_s, u"true"_s});

    m_shell.setProcessEnvironment(m_environment);
    m_shell.setStandardOutputFile(root.filePath(u"shell.log"_s));
    m_shell.setStandardErrorFile(root.filePath(u"shell.log"_s), QIODevice::Append);
    m_shell.start(u"gnome-shell"_s, {u"--headless"_s, u"--wayland"_s, u"--virtual-monitor"_s, u"1280x800"_s});
    if (!m_shell.waitForStarted(10000)) {
        m_error = u"gnome-shell did not start"_s;
        return false;
    }
    if (!waitForShell())
        return false;
    // Right after start the shell may still be busy drawing its first frames and let a
    // call go unanswered; a second try rides that out. A shell that leaves both unanswered
    // never answers (remoteDesktopHung()).
    bool remote = false;
    for (int attempt = 0; attempt < 2 && !remote; ++attempt) {
        if (attempt > 0)
            QThread::sleep(2);
        remote = startRemoteDesktop();
    }
    if (!remote) {
        m_remoteHung = true;
        // What the shell said last is the only trace of why it stopped answering.
        QFile log(root.filePath(u"shell.log"_s));
        const QByteArray tail = log.open(QIODevice::ReadOnly) ? log.readAll().right(1500) : QByteArray();
        m_error =
            u"mutter's RemoteDesktop did not start a session (shell %1): %2\n--- shell.log ---\n%3"_s.arg(
                m_shell.state() == QProcess::Running ? u"running"_s : u"gone"_s, m_error,
                QString::fromUtf8(tail));
        return false;
    }
    // The shell starts in the overview.
    pressKeys({u"Escape"_s});
    return true;
}

bool GnomeSession::waitForShell() {
    const QString logPath = m_root.filePath(u"shell.log"_s);
    static const QRegularExpression display(u"Using public X11 display (:\\d+)"_s);
    const QDeadlineTimer deadline(90000);
    bool notifications = false;
    while (!deadline.hasExpired() && m_shell.state() == QProcess::Running) {
        if (m_x11Display.isEmpty()) {
            QFile log(logPath);
            if (log.open(QIODevice::ReadOnly))
                if (const auto match = display.match(QString::fromUtf8(log.readAll())); match.hasMatch())
                    m_x11Display = match.captured(1);
        }
        if (!notifications) {
            // The shell's notification server and its remote input, both ready.
            notifications = true;
            for (const QString &name : {u"org.freedesktop.Notifications"_s, remoteDesktop}) {
                const QDBusReply<bool> owned = bus().interface()->isServiceRegistered(name);
                notifications = notifications && owned.isValid() && owned.value();
            }
        }
        if (!m_x11Display.isEmpty() && notifications)
            break;
        QThread::msleep(200);
    }
    if (m_x11Display.isEmpty() || !notifications) {
        QFile log(logPath);
        log.open(QIODevice::ReadOnly);
        m_error =
            u"gnome-shell did not come up; its log ends:\n"_s + QString::fromUtf8(log.readAll().right(2000));
        return false;
    }
    const QStringList auth = QDir(m_root.filePath(u"runtime"_s))
                                 .entryList({u".mutter-Xwaylandauth.*"_s}, QDir::Files | QDir::Hidden);
    m_environment.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);
    m_environment.insert(u"DISPLAY"_s, m_x11Display);
    if (!auth.isEmpty())
        m_environment.insert(u"XAUTHORITY"_s, m_root.filePath(u"runtime/"_s + auth.first()));

    // Services the bus starts later (the companion by D-Bus activation) see the displays.
    QMap<QString, QString> activation;
    for (const QString &name : {u"WAYLAND_DISPLAY"_s, u"DISPLAY"_s, u"XAUTHORITY"_s})
        activation.insert(name, m_environment.value(name));
    QDBusMessage update =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"UpdateActivationEnvironment"_s);
    qDBusRegisterMetaType<QMap<QString, QString>>();
    update << QVariant::fromValue(activation);
    bus().call(update, QDBus::Block, 5000);
    return true;
}

QDBusConnection GnomeSession::bus() const {
    if (m_connectionName.isEmpty())
        const_cast<GnomeSession *>(this)->m_connectionName = u"gnome-session-test-%1"_s.arg(quintptr(this));
    return QDBusConnection::connectToBus(m_buses.sessionAddress, m_connectionName);
}

bool GnomeSession::addService(const QString &name, const QString &exec) {
    return privatesession::writeFile(m_root.filePath(u"services/%1.service"_s.arg(name)),
                                     u"[D-BUS Service]\nName=%1\nExec=%2\n"_s.arg(name, exec).toUtf8());
}

bool GnomeSession::startDaemon(const QString &program, const QString &busName) {
    auto daemon = std::make_unique<QProcess>();
    daemon->setProcessEnvironment(m_environment);
    daemon->setStandardOutputFile(m_root.filePath(u"daemons.log"_s), QIODevice::Append);
    daemon->setStandardErrorFile(m_root.filePath(u"daemons.log"_s), QIODevice::Append);
    daemon->start(program, {});
    if (!daemon->waitForStarted(5000))
        return false;
    m_daemons.push_back(std::move(daemon));
    const QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        const QDBusReply<bool> owned = bus().interface()->isServiceRegistered(busName);
        if (owned.isValid() && owned.value())
            return true;
        QThread::msleep(200);
    }
    return false;
}

bool GnomeSession::startRemoteDesktop() {
    const QDBusMessage created =
        bus().call(QDBusMessage::createMethodCall(remoteDesktop, u"/org/gnome/Mutter/RemoteDesktop"_s,
                                                  remoteDesktop, u"CreateSession"_s),
                   QDBus::Block, 30000);
    if (created.type() != QDBusMessage::ReplyMessage || created.arguments().isEmpty()) {
        m_error = u"CreateSession: "_s + created.errorMessage();
        return false;
    }
    m_remoteSession = created.arguments().first().value<QDBusObjectPath>().path();
    const QDBusMessage started =
        bus().call(QDBusMessage::createMethodCall(remoteDesktop, m_remoteSession, remoteSession, u"Start"_s),
                   QDBus::Block, 60000);
    if (started.type() != QDBusMessage::ReplyMessage) {
        m_error = u"Start: "_s + started.errorMessage();
        return false;
    }
    // The first key of a new session is lost.
    return pressKeys({u"shift"_s});
}

bool GnomeSession::keysym(quint32 sym, bool pressed) {
    QDBusMessage key = QDBusMessage::createMethodCall(remoteDesktop, m_remoteSession, remoteSession,
                                                      u"NotifyKeyboardKeysym"_s);
    key << sym << pressed;
    return bus().call(key, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
}

bool GnomeSession::pressKeys(const QStringList &keysyms) {
    QList<quint32> syms;
    for (const QString &name : keysyms) {
        const quint32 sym = keysymOf(name);
        if (sym == 0)
            return false;
        syms << sym;
    }
    bool ok = true;
    for (quint32 sym : syms)
        ok = keysym(sym, true) && ok;
    for (auto it = syms.crbegin(); it != syms.crend(); ++it)
        ok = keysym(*it, false) && ok;
    return ok;
}

bool GnomeSession::typeText(const QString &text) {
    bool ok = true;
    for (const QChar c : text)
        ok = keysym(keysymOf(c), true) && keysym(keysymOf(c), false) && ok;
    return ok;
}

bool GnomeSession::clickAt(int x, int y) {
    auto call = [this](const QString &method, const QList<QVariant> &arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(remoteDesktop, m_remoteSession, remoteSession, method);
        message.setArguments(arguments);
        return bus().call(message, QDBus::Block, 5000).type() == QDBusMessage::ReplyMessage;
    };
    // Relative motion only (absolute needs a screen-cast stream): park far beyond the top
    // left, where the pointer stops at the edge, then go to the point.
    bool ok = call(u"NotifyPointerMotionRelative"_s, {-5000.0, -5000.0});
    ok = call(u"NotifyPointerMotionRelative"_s, {double(x), double(y)}) && ok;
    // A user's click: the pointer rests before the press, and the button is held a moment.
    // Sent back to back, a click that follows a motion may reach XWayland before the
    // window under the pointer does.
    QThread::msleep(150);
    constexpr int leftButton = 0x110;
    ok = call(u"NotifyPointerButton"_s, {leftButton, true}) && ok;
    QThread::msleep(80);
    ok = call(u"NotifyPointerButton"_s, {leftButton, false}) && ok;
    return ok;
}

bool GnomeSession::screenshot(const QString &path) const {
    QFile::remove(path);
    run(u"gnome-screenshot"_s, {u"-f"_s, path}, 20000);
    return QFileInfo(path).size() > 0;
}

QString GnomeSession::run(const QString &program, const QStringList &arguments, int timeoutMs) const {
    return privatesession::run(m_environment, program, arguments, timeoutMs);
}
