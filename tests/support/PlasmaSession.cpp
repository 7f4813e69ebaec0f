/*
 * Brings up a private Plasma desktop in a temporary directory and drives it from a test. Starting
 * goes in a fixed order, each step feeding the next through the shared environment: files, buses,
 * KWin, its displays, then plasmashell and its tray. Input is turned into key codes and handed to
 * a separate helper program, while window queries run as KWin scripts whose answers are read back
 * from KWin's log. The input, screenshot and query methods need a start() that has succeeded.
 */
#include "PlasmaSession.h"

#include "PrivateSession.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

using namespace Qt::StringLiterals;
using namespace privatesession;

namespace {

// What Plasma needs on its session bus, copied from the system's service directory.
const QStringList plasmaServices{
    u"org.freedesktop.portal.Desktop"_s,
    u"org.freedesktop.impl.portal.desktop.kde"_s,
    u"org.freedesktop.impl.portal.PermissionStore"_s,
    u"org.kde.kglobalaccel"_s,
    u"org.kde.ActivityManager"_s,
    // kded runs the StatusNotifierWatcher.
    u"org.kde.kded5"_s,
    u"org.kde.plasma.Notifications"_s,
    u"org.kde.kiod5"_s,
    u"org.kde.Spectacle"_s,
};

// The path is fixed at build time. The same string is checked by available(), written into the
// desktop entry and run by fakeInput(), so KWin can match the running program to its entry.
const QString fakeInputProgram = QStringLiteral(BURROWLY_FAKE_INPUT);

// Evdev key codes of a US keyboard.
int keyCode(const QString &name) {
    static const QHash<QString, int> named{
        {u"Escape"_s, 1}, {u"Return"_s, 28}, {u"Tab"_s, 15},   {u"BackSpace"_s, 14},
        {u"ctrl"_s, 29},  {u"alt"_s, 56},    {u"shift"_s, 42}, {u"super"_s, 125},
        {u"space"_s, 57}, {u"Down"_s, 108},  {u"Up"_s, 103},
    };
    if (const auto it = named.find(name); it != named.end())
        return *it;
    if (name.size() != 1)
        return -1;
    static const QString rows[] = {u"1234567890"_s, u"qwertyuiop"_s, u"asdfghjkl"_s, u"zxcvbnm"_s};
    static const int firstCodes[] = {2, 16, 30, 44};
    const QChar c = name.at(0).toLower();
    for (int row = 0; row < 4; ++row)
        if (const qsizetype at = rows[row].indexOf(c); at >= 0)
            return firstCodes[row] + int(at);
    return -1;
}

// A KWin script that prints every window KWin manages as one JSON line, tagged so the
// answer to this query can be told from the others in KWin's log.
QString windowQueryScript(const QString &tag) {
    // The blank after the tag is part of the format: windows() searches for the tag with that
    // blank and parses what follows it as JSON.
    return uR"(var out = [];
var list = workspace.clientList();
for (var i = 0; i < list.length; ++i) {
    var c = list[i];
    out.push({caption: c.caption, resourceClass: String(c.resourceClass), active: c === workspace.activeClient,
              onAllDesktops: c.onAllDesktops, skipTaskbar: c.skipTaskbar, keepAbove: c.keepAbove,
              demandsAttention: c.demandsAttention, hidden: c.hidden, minimized: c.minimized,
              notification: c.notification, utility: c.utility, x: c.x, y: c.y, width: c.width,
              height: c.height});
}
print("%1 " + JSON.stringify(out));
)"_s.arg(tag);
}

} // namespace

PlasmaSession::PlasmaSession(Look look)
    : m_look(look) {}

PlasmaSession::~PlasmaSession() {
    // The name is empty when bus() was never called, and then there is no connection to drop.
    if (!m_connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(m_connectionName);
    // The shell goes before the compositor it is a client of. The buses go last, and their stop
    // also ends leftover processes that carry this runtime directory. The directory itself is
    // removed after this body, when the members are destroyed.
    stop(m_shell);
    stop(m_kwin);
    m_buses.stop(m_root.path());
}

bool PlasmaSession::available() {
    for (const QString &program :
         {u"kwin_wayland"_s, u"plasmashell"_s, u"Xwayland"_s, u"dbus-daemon"_s, u"spectacle"_s})
        if (QStandardPaths::findExecutable(program).isEmpty())
            return false;
    // The same list that start() copies, so a missing service file shows up here as an unavailable
    // session before start() would fail on it.
    for (const QString &service : plasmaServices)
        if (!QFile::exists(u"/usr/share/dbus-1/services/%1.service"_s.arg(service)))
            return false;
    return QFileInfo(fakeInputProgram).isExecutable();
}

QString PlasmaSession::homeDir() const {
    return m_root.filePath(u"home"_s);
}

// Must run before KWin and the shell start, since they read these files from the private config
// and data directories. A failure in an earlier file is carried along in ok, and the later writes
// are still attempted.
bool PlasmaSession::writeConfiguration() {
    const QDir root(m_root.path());
    // A lock screen would cover the desktop after a few idle minutes.
    bool ok = writeFile(root.filePath(u"config/kscreenlockerrc"_s),
                        "[Daemon]\nAutolock=false\nLockOnResume=false\n");
    if (m_look == Look::breezeTwilight) {
        // The colour scheme sets the light windows, while the separate Plasma theme in plasmarc
        // sets the dark panel.
        ok = writeFile(root.filePath(u"config/kdeglobals"_s),
                       "[General]\nColorScheme=BreezeLight\n\n[KDE]\nLookAndFeelPackage=org.kde."
                       "breezetwilight.desktop\n") &&
             writeFile(root.filePath(u"config/plasmarc"_s), "[Theme]\nname=breeze-dark\n") && ok;
    }
    // KWin offers its fake-input interface only to a program whose desktop file asks for it.
    const QString entry =
        u"[Desktop Entry]\nType=Application\nName=Burrowly test input\nExec=%1\nNoDisplay=true\n"
        u"X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n"_s.arg(fakeInputProgram);
    ok = writeFile(root.filePath(u"data/applications/burrowly-fake-input.desktop"_s), entry.toUtf8()) && ok;
    return ok;
}

bool PlasmaSession::start() {
    if (!m_root.isValid()) {
        m_error = u"no temporary directory"_s;
        return false;
    }
    QDir root(m_root.path());
    // The directories have to exist before the service files and the configuration are written
    // into them.
    makeRoot(m_root.path(), {u"home"_s, u"config"_s, u"data/applications"_s, u"services"_s});
    if (!copySystemServices(plasmaServices, root.filePath(u"services"_s)) || !writeConfiguration()) {
        m_error = u"the session's files could not be written"_s;
        return false;
    }

    // Built up in steps: the bus addresses are added by m_buses.start() and the displays by
    // waitForXwayland(). A process gets a copy of what is there when it is set up, so the order of
    // the steps below matters.
    m_environment = privateEnvironment(m_root.path());
    m_environment.insert(u"XDG_CURRENT_DESKTOP"_s, u"KDE"_s);
    m_environment.insert(u"KDE_FULL_SESSION"_s, u"true"_s);
    m_environment.insert(u"KDE_SESSION_VERSION"_s, u"5"_s);

    if (!m_buses.start(m_root.path(), m_environment, &m_error))
        return false;

    // The installed kwin_wayland carries a file capability (cap_sys_resource) that a
    // container cannot grant, so exec fails; a plain copy runs.
    const QString kwin = root.filePath(u"kwin_wayland"_s);
    if (!QFile::copy(QStandardPaths::findExecutable(u"kwin_wayland"_s), kwin)) {
        m_error = u"kwin_wayland could not be copied"_s;
        return false;
    }
    QFile::setPermissions(kwin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_kwin.setProcessEnvironment(m_environment);
    m_kwin.setStandardOutputFile(root.filePath(u"kwin.log"_s));
    // Both streams share one file, so the second is opened for appending and does not truncate it.
    // windows() later reads its answers from this log.
    m_kwin.setStandardErrorFile(root.filePath(u"kwin.log"_s), QIODevice::Append);
    // The screen is 1280 by 800, which bounds the useful coordinates for clickAt(). The socket
    // name is fixed because waitForXwayland() looks for exactly that file and passes the name on
    // to clients.
    m_kwin.start(kwin, {u"--virtual"_s, u"--width"_s, u"1280"_s, u"--height"_s, u"800"_s, u"--xwayland"_s,
                        u"--no-lockscreen"_s, u"--socket"_s, u"wayland-0"_s});
    if (!m_kwin.waitForStarted(10000) || !waitForXwayland())
        return false;

    // Set only now, because waitForXwayland() has just added WAYLAND_DISPLAY and DISPLAY, without
    // which the shell could not find the compositor.
    m_shell.setProcessEnvironment(m_environment);
    m_shell.setStandardOutputFile(root.filePath(u"plasmashell.log"_s));
    m_shell.setStandardErrorFile(root.filePath(u"plasmashell.log"_s), QIODevice::Append);
    m_shell.start(u"plasmashell"_s, {u"--no-respawn"_s});
    if (!m_shell.waitForStarted(10000) ||
        !waitForNames({u"org.freedesktop.Notifications"_s, u"org.kde.StatusNotifierWatcher"_s}, 90000)) {
        m_error = u"plasmashell did not come up; its log ends:\n"_s + logTail(u"plasmashell.log"_s);
        return false;
    }
    // The panel's tray registers as the watcher's host a moment after the watcher
    // appears; an application started before that finds no tray.
    const QDeadlineTimer deadline(60000);
    // Asks every 200 ms. An error reply or one without arguments counts as not yet. A single call
    // may block for 5 seconds, so the wait can run somewhat past its deadline.
    while (!deadline.hasExpired()) {
        QDBusMessage get =
            QDBusMessage::createMethodCall(u"org.kde.StatusNotifierWatcher"_s, u"/StatusNotifierWatcher"_s,
                                           u"org.freedesktop.DBus.Properties"_s, u"Get"_s);
        get << u"org.kde.StatusNotifierWatcher"_s << u"IsStatusNotifierHostRegistered"_s;
        const QDBusMessage reply = bus().call(get, QDBus::Block, 5000);
        // The Properties interface wraps the value in a variant, which has to be unwrapped before
        // the boolean can be read.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
            reply.arguments().first().value<QDBusVariant>().variant().toBool())
            return true;
        QThread::msleep(200);
    }
    m_error = u"the panel's tray did not register with the watcher"_s;
    return false;
}

// Finds the display by looking through /proc for a child of KWin that is Xwayland, then publishes
// both display names to later processes and to the bus.
bool PlasmaSession::waitForXwayland() {
    // KWin starts Xwayland on a display it picks; its command line names it.
    static const QRegularExpression displayArgument(u"^:\\d+$"_s);
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired() && m_kwin.state() == QProcess::Running) {
        for (const QString &pid : QDir(u"/proc"_s).entryList({u"[0-9]*"_s}, QDir::Dirs)) {
            QFile status(u"/proc/%1/stat"_s.arg(pid));
            // A process may end between the listing and the opening of its files, so one that
            // cannot be read is passed over.
            if (!status.open(QIODevice::ReadOnly))
                continue;
            // The fourth field is the parent.
            const QList<QByteArray> fields = status.readAll().split(' ');
            if (fields.size() < 4 || fields.at(3).toLongLong() != m_kwin.processId())
                continue;
            QFile command(u"/proc/%1/cmdline"_s.arg(pid));
            if (!command.open(QIODevice::ReadOnly))
                continue;
            // The arguments are separated by null bytes. Testing only the end of the first accepts
            // both a bare program name and a full path.
            const QList<QByteArray> arguments = command.readAll().split('\0');
            if (arguments.isEmpty() || !arguments.first().endsWith("Xwayland"))
                continue;
            // The pattern is anchored at both ends: ":1" is taken as the display, while options
            // and paths are not.
            for (const QByteArray &argument : arguments)
                if (displayArgument.match(QString::fromUtf8(argument)).hasMatch())
                    m_x11Display = QString::fromUtf8(argument);
        }
        // Both are needed before going on: the X display for XWayland clients and the socket file
        // for Wayland ones.
        if (!m_x11Display.isEmpty() && QFileInfo::exists(m_root.filePath(u"runtime/wayland-0"_s)))
            break;
        QThread::msleep(200);
    }
    if (m_x11Display.isEmpty()) {
        m_error = u"kwin_wayland did not start XWayland; its log ends:\n"_s + logTail(u"kwin.log"_s);
        return false;
    }
    m_environment.insert(u"WAYLAND_DISPLAY"_s, u"wayland-0"_s);
    m_environment.insert(u"DISPLAY"_s, m_x11Display);
    // Services the bus starts later (the companion, kded, the portal) see the displays.
    QMap<QString, QString> activation{{u"WAYLAND_DISPLAY"_s, u"wayland-0"_s}, {u"DISPLAY"_s, m_x11Display}};
    QDBusMessage update =
        QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s, u"/org/freedesktop/DBus"_s,
                                       u"org.freedesktop.DBus"_s, u"UpdateActivationEnvironment"_s);
    // QtDBus can send the map as a dictionary of strings only once its type is registered.
    qDBusRegisterMetaType<QMap<QString, QString>>();
    update << QVariant::fromValue(activation);
    bus().call(update, QDBus::Block, 5000);
    // KWin's scripting interface: the window queries need it.
    return waitForNames({u"org.kde.KWin"_s}, 30000);
}

// True only when every name has an owner in the same pass. A failed query counts as no owner, and
// the names are asked again every 200 ms until the time is up.
bool PlasmaSession::waitForNames(const QStringList &names, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        bool all = true;
        for (const QString &name : names) {
            const QDBusReply<bool> owned = bus().interface()->isServiceRegistered(name);
            all = all && owned.isValid() && owned.value();
        }
        if (all)
            return true;
        QThread::msleep(200);
    }
    return false;
}

// At most the last 2000 bytes, to keep error messages short; a shorter log comes back whole.
QString PlasmaSession::logTail(const QString &name) const {
    QFile log(m_root.filePath(name));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll().right(2000));
}

// The connection name is made on first use from the object's address, so two sessions in one
// process do not share a connection. Later calls get the existing connection back by that name.
// The first call must therefore come after the session bus has its address, or a connection
// without one would be kept.
QDBusConnection PlasmaSession::bus() const {
    if (m_connectionName.isEmpty())
        const_cast<PlasmaSession *>(this)->m_connectionName = u"plasma-session-test-%1"_s.arg(quintptr(this));
    return QDBusConnection::connectToBus(m_buses.sessionAddress, m_connectionName);
}

// The steps become the helper's command line, all in one run. A helper that crashes or is killed
// after 15 seconds reports -1 and so counts as failed.
bool PlasmaSession::fakeInput(const QStringList &steps) {
    int exitCode = -1;
    privatesession::run(m_environment, fakeInputProgram, steps, 15000, &exitCode);
    return exitCode == 0;
}

// Presses in the given order and releases in reverse, so modifiers are held around the key:
// "ctrl", "c" becomes press 29, press 46, release 46, release 29. An unknown key returns false
// before anything is sent.
bool PlasmaSession::pressKeys(const QStringList &keys) {
    QStringList steps;
    QStringList releases;
    for (const QString &key : keys) {
        const int code = keyCode(key);
        if (code < 0)
            return false;
        steps << u"press"_s << QString::number(code);
        // The code is prepended before the word, so that the word ends up in front of it.
        releases.prepend(QString::number(code));
        releases.prepend(u"release"_s);
    }
    return fakeInput(steps + releases);
}

// Takes only the letters and digits keyCode() knows; any other character makes it return false
// with nothing typed. Code 42 is shift, held around a capital: "A" becomes press 42, press 30,
// release 30, release 42.
bool PlasmaSession::typeText(const QString &text) {
    QStringList steps;
    for (const QChar c : text) {
        const int code = keyCode(QString(c));
        if (code < 0)
            return false;
        if (c.isUpper())
            steps << u"press"_s << u"42"_s;
        steps << u"press"_s << QString::number(code) << u"release"_s << QString::number(code);
        if (c.isUpper())
            steps << u"release"_s << u"42"_s;
    }
    return fakeInput(steps);
}

bool PlasmaSession::clickAt(int x, int y) {
    // Move and click go in the same run, so the click lands where the pointer was just put.
    return fakeInput({u"move"_s, QString::number(x), QString::number(y), u"pause"_s, u"50"_s, u"click"_s});
}

bool PlasmaSession::screenshot(const QString &path) const {
    // An old picture must not pass for a new one: success is judged only by a non-empty file at
    // this path, as run() does not report the exit code.
    QFile::remove(path);
    run(u"spectacle"_s, {u"-b"_s, u"-n"_s, u"-f"_s, u"-o"_s, path}, 30000);
    return QFileInfo(path).size() > 0;
}

// Loads a script into KWin, starts it, then polls the log for its tagged line. An empty array
// means either no windows or no answer within 10 seconds.
QJsonArray PlasmaSession::windows() {
    // The counter gives each query its own tag and script file, so answers still in the log from
    // earlier queries are not taken for this one.
    const QString tag = u"BURROWLY-WINDOWS-%1"_s.arg(++m_queries);
    const QString script = m_root.filePath(u"query-%1.js"_s.arg(m_queries));
    if (!writeFile(script, windowQueryScript(tag).toUtf8()))
        return {};
    const QString kwin = u"org.kde.KWin"_s;
    const QString scripting = u"org.kde.kwin.Scripting"_s;
    QDBusMessage load = QDBusMessage::createMethodCall(kwin, u"/Scripting"_s, scripting, u"loadScript"_s);
    // The tag doubles as the script's name in KWin, by which it is unloaded below.
    load << script << tag;
    bus().call(load, QDBus::Block, 10000);
    bus().call(QDBusMessage::createMethodCall(kwin, u"/Scripting"_s, scripting, u"start"_s), QDBus::Block,
               10000);
    // The script prints to KWin's standard error, which goes to the log.
    QJsonArray found;
    const QDeadlineTimer deadline(10000);
    bool answered = false;
    while (!answered && !deadline.hasExpired()) {
        QFile log(m_root.filePath(u"kwin.log"_s));
        if (log.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : log.readAll().split('\n')) {
                // The blank keeps query 1 from matching the line of query 10. The tag is searched
                // for anywhere in the line, as the log may put a prefix before it.
                const qsizetype at = line.indexOf(tag.toUtf8() + ' ');
                if (at < 0)
                    continue;
                // Skips the tag and its blank: for the 18 characters of BURROWLY-WINDOWS-1 the
                // JSON starts 19 after the match.
                found = QJsonDocument::fromJson(line.mid(at + tag.size() + 1)).array();
                answered = true;
            }
        }
        if (!answered)
            QThread::msleep(100);
    }
    // Done after a timeout too, so that scripts do not pile up in KWin.
    QDBusMessage unload = QDBusMessage::createMethodCall(kwin, u"/Scripting"_s, scripting, u"unloadScript"_s);
    unload << tag;
    bus().call(unload, QDBus::Block, 10000);
    return found;
}

// Each call makes one fresh query and compares captions exactly, so a test waiting for a window
// has to call it repeatedly.
QJsonObject PlasmaSession::window(const QString &caption) {
    for (const QJsonValue &window : windows())
        if (window.toObject().value(u"caption"_s).toString() == caption)
            return window.toObject();
    return {};
}

// Adds the session's environment, so the program reaches the private buses and displays. The exit
// code is dropped: a failed program looks like one that printed nothing.
QString PlasmaSession::run(const QString &program, const QStringList &arguments, int timeoutMs) const {
    return privatesession::run(m_environment, program, arguments, timeoutMs);
}
