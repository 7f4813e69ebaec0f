/*
 * Helpers for end-to-end tests that start the companion program and observe it from outside, as a
 * desktop would. Window questions go through command-line tools run in the stack's environment,
 * with their standard output parsed into ids, rectangles or images. Tray questions go over D-Bus:
 * a registration string becomes a service and a path, and properties and menu layouts are then
 * fetched through one shared call routine and unpacked by hand. Nearly all waits are bounded, and
 * failure mostly shows up as an empty value, a null image or false, so callers must check results.
 */
#include "DesktopSession.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

CompanionProcess::CompanionProcess(const QProcessEnvironment &environment) {
    m_process.setProcessEnvironment(environment);
}

CompanionProcess::~CompanionProcess() {
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing standard input first gives a child that reads it an end of file. Termination is then
    // requested, and a kill follows only after five seconds without an exit.
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool CompanionProcess::start(const QStringList &arguments) {
    m_process.start(companionPath(), arguments);
    // True means the process was launched, not that it has opened a window or registered a tray
    // item; wait for those separately.
    return m_process.waitForStarted(5000);
}

void CompanionProcess::writeLine(const QByteArray &line) {
    m_process.write(line + '\n');
    // QProcess buffers writes, so this wait pushes the line out without needing a running event
    // loop.
    m_process.waitForBytesWritten(2000);
}

QByteArray CompanionProcess::standardError() {
    // Reading drains the buffer: a second call returns only what arrived after the first.
    return m_process.readAllStandardError();
}

namespace desktop {

QString run(const DesktopStack &stack, const QString &program, const QStringList &arguments) {
    QProcess process;
    process.setProcessEnvironment(stack.environment());
    process.start(program, arguments);
    // A program that can't start also lands here and yields empty output. The exit code is not
    // examined, so callers judge by the text alone.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

QImage grab(const DesktopStack &stack, const QString &windowId) {
    QProcess process;
    process.setProcessEnvironment(stack.environment());
    process.start(u"import"_s, {u"-window"_s, windowId, u"png:-"_s});
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(2000);
        return {};
    }
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

QStringList visibleWindows(const DesktopStack &stack, const QString &title) {
    // xdotool treats the name as a regular expression. Escaping keeps punctuation in the title
    // literal, and the anchors stop "Inbox" from also matching "Inbox settings".
    const QString pattern = u"^"_s + QRegularExpression::escape(title) + u"$"_s;
    return run(stack, u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, pattern})
        .split(u'\n', Qt::SkipEmptyParts);
}

bool waitForWindow(const DesktopStack &stack, const QString &title, bool visible, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // One comparison serves both directions: with visible true it succeeds once the list is
        // non-empty, with visible false once it is empty. A timeout of 0 returns false without
        // looking.
        if (visibleWindows(stack, title).isEmpty() != visible)
            return true;
        // qWait keeps this process's own event loop running between polls, which a plain sleep
        // would not.
        QTest::qWait(50);
    }
    return false;
}

std::optional<QRect> geometry(const DesktopStack &stack, const QString &windowId) {
    const QString out = run(stack, u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, windowId});
    QHash<QString, int> values;
    for (const QString &line : out.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(u'=');
        // Splits shell-style lines: "WIDTH=300" has eq 5, giving key "WIDTH" and value 300. Lines
        // with no equals sign or no key are skipped.
        if (eq > 0)
            values.insert(line.left(eq), line.mid(eq + 1).toInt());
    }
    if (!values.contains(u"X"_s) || !values.contains(u"WIDTH"_s))
        return std::nullopt;
    return QRect(values.value(u"X"_s), values.value(u"Y"_s), values.value(u"WIDTH"_s),
                 values.value(u"HEIGHT"_s));
}

std::optional<QRect> windowGeometry(const DesktopStack &stack, const QString &title) {
    const QStringList ids = visibleWindows(stack, title);
    // Zero matches or several both give nullopt, so an ambiguous title never picks an arbitrary
    // window.
    return ids.size() == 1 ? geometry(stack, ids.first()) : std::nullopt;
}

void xdotool(const DesktopStack &stack, const QStringList &arguments) {
    run(stack, u"xdotool"_s, arguments);
}

QStringList visibleWindowsOfType(const DesktopStack &stack, qint64 pid, const QString &type) {
    QStringList found;
    const QStringList ids =
        run(stack, u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(pid)})
            .split(u'\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        // This is a substring test on the whole xprop line, which includes the property's own
        // name. Pass a full type such as _NET_WM_WINDOW_TYPE_DOCK; the bare prefix would match
        // every window.
        if (run(stack, u"xprop"_s, {u"-id"_s, id, u"_NET_WM_WINDOW_TYPE"_s}).contains(type))
            found << id;
    }
    return found;
}

QImage screenshot(const DesktopStack &stack) {
    QProcess process;
    process.setProcessEnvironment(stack.environment());
    process.start(u"import"_s, {u"-window"_s, u"root"_s, u"png:-"_s});
    if (!process.waitForFinished(15000))
        return {};
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

} // namespace desktop

QList<QVariant> callAndWait(const QDBusConnection &bus, const QString &service, const QString &path,
                            const QString &interface, const QString &method, const QList<QVariant> &arguments,
                            bool *ok) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusPendingCall call = bus.asyncCall(message, 10000);
    // Slightly longer than the call's own 10-second timeout, so the bus normally ends the call
    // with an error before this loop gives up. Polling with qWait keeps events flowing in the test
    // process meanwhile.
    const QDeadlineTimer deadline(11000);
    while (!call.isFinished() && !deadline.hasExpired())
        QTest::qWait(5);
    const QDBusMessage reply = call.reply();
    // Pass ok to tell a failed call from a successful one that returns no arguments.
    if (ok)
        *ok = call.isFinished() && reply.type() == QDBusMessage::ReplyMessage;
    return reply.arguments();
}

namespace {

const QString itemInterface = u"org.kde.StatusNotifierItem"_s;
const QString propertiesInterface = u"org.freedesktop.DBus.Properties"_s;
const QString menuInterface = u"com.canonical.dbusmenu"_s;

QDBusArgument propertyArgument(const QDBusConnection &bus, const QString &service, const QString &path,
                               const QString &name) {
    const QList<QVariant> reply =
        callAndWait(bus, service, path, propertiesInterface, u"Get"_s, {itemInterface, name});
    if (reply.isEmpty())
        return {};
    // Get wraps the value in a variant, and a structured value stays a QDBusArgument still to be
    // demarshalled. Failure gives a default argument, which callers detect by its UnknownType.
    return reply.first().value<QDBusVariant>().variant().value<QDBusArgument>();
}

// a(iiay): width, height and ARGB32 bytes in network order.
QList<QImage> readPixmaps(const QDBusArgument &argument) {
    QList<QImage> images;
    argument.beginArray();
    while (!argument.atEnd()) {
        int width = 0;
        int height = 0;
        QByteArray bytes;
        argument.beginStructure();
        argument >> width >> height >> bytes;
        argument.endStructure();
        QImage image(width, height, QImage::Format_ARGB32);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // Four bytes per pixel, row by row: in an image 2 wide, pixel (1, 1) starts at (1
                // * 2 + 1) * 4 = 12, with alpha at 12 and red, green and blue at 13 to 15.
                const qsizetype at = (qsizetype(y) * width + x) * 4;
                if (at + 3 >= bytes.size())
                    break;
                const auto b = [&](int i) { return uchar(bytes.at(at + i)); };
                image.setPixel(x, y, qRgba(b(1), b(2), b(3), b(0)));
            }
        }
        images.append(image);
    }
    argument.endArray();
    return images;
}

void readLayout(const QDBusArgument &argument, int depth, QList<TrayItem::MenuEntry> &entries) {
    int id = 0;
    QVariantMap properties;
    argument.beginStructure();
    argument >> id >> properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        // Children must be read before the enclosing array can be closed. Deeper levels are walked
        // too, but leave no entries.
        readLayout(child.variant().value<QDBusArgument>(), depth + 1, entries);
    }
    argument.endArray();
    argument.endStructure();
    // Depth 0 is the invisible root and depth 1 the top-level menu, the only level collected. An
    // entry without a "visible" property counts as visible.
    if (depth == 1) {
        TrayItem::MenuEntry entry;
        entry.id = id;
        entry.label = properties.value(u"label"_s).toString();
        entry.separator = properties.value(u"type"_s).toString() == u"separator"_s;
        if (properties.value(u"visible"_s, true).toBool())
            entries.append(entry);
    }
}

} // namespace

TrayItem TrayItem::fromRegistration(const QDBusConnection &bus, const QString &registration) {
    // The string must contain a slash: ":1.42/StatusNotifierItem" splits at 5 into ":1.42" and
    // "/StatusNotifierItem", the slash staying with the path.
    const qsizetype slash = registration.indexOf(u'/');
    return TrayItem(bus, registration.left(slash), registration.mid(slash));
}

TrayItem::TrayItem(const QDBusConnection &bus, const QString &service, const QString &path)
    : m_bus(bus)
    , m_service(service)
    , m_path(path) {}

QString TrayItem::toolTipTitle() const {
    const QDBusArgument argument = propertyArgument(m_bus, m_service, m_path, u"ToolTip"_s);
    if (argument.currentType() == QDBusArgument::UnknownType)
        return {};
    QString iconName;
    QString title;
    QString description;
    argument.beginStructure();
    argument >> iconName;
    // The images are discarded, but the call is needed to move the read position past them to the
    // title.
    readPixmaps(argument);
    argument >> title >> description;
    argument.endStructure();
    return title;
}

QString TrayItem::title() const {
    const QList<QVariant> reply =
        callAndWait(m_bus, m_service, m_path, propertiesInterface, u"Get"_s, {itemInterface, u"Title"_s});
    return reply.isEmpty() ? QString() : reply.first().value<QDBusVariant>().variant().toString();
}

QList<QImage> TrayItem::iconPixmaps() const {
    const QDBusArgument argument = propertyArgument(m_bus, m_service, m_path, u"IconPixmap"_s);
    if (argument.currentType() == QDBusArgument::UnknownType)
        return {};
    return readPixmaps(argument);
}

bool TrayItem::activate(int x, int y) const {
    bool ok = false;
    callAndWait(m_bus, m_service, m_path, itemInterface, u"Activate"_s, {x, y}, &ok);
    return ok;
}

QString TrayItem::menuPath() const {
    const QList<QVariant> reply =
        callAndWait(m_bus, m_service, m_path, propertiesInterface, u"Get"_s, {itemInterface, u"Menu"_s});
    return reply.isEmpty() ? QString()
                           : reply.first().value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
}

QList<TrayItem::MenuEntry> TrayItem::menu() const {
    const QString path = menuPath();
    if (path.isEmpty())
        return {};
    // Gives the application a chance to update its menu before the layout is fetched; the answer
    // is not used.
    callAndWait(m_bus, m_service, path, menuInterface, u"AboutToShow"_s, {0});
    // Asks from root 0, with -1 for unlimited depth and an empty list for all properties. A good
    // reply holds a revision and the layout, hence the size check below.
    const QList<QVariant> layout =
        callAndWait(m_bus, m_service, path, menuInterface, u"GetLayout"_s, {0, -1, QStringList{}});
    QList<MenuEntry> entries;
    if (layout.size() == 2)
        readLayout(layout.at(1).value<QDBusArgument>(), 0, entries);
    return entries;
}

bool TrayItem::clickMenuEntry(int id) const {
    const QString path = menuPath();
    bool ok = false;
    // Argument types must match the method's signature: the data is wrapped as a D-Bus variant and
    // the timestamp is unsigned. Without a menu path nothing is sent and the result stays false.
    if (!path.isEmpty())
        callAndWait(m_bus, m_service, path, menuInterface, u"Event"_s,
                    {id, u"clicked"_s, QVariant::fromValue(QDBusVariant(0)), 0u}, &ok);
    return ok;
}
