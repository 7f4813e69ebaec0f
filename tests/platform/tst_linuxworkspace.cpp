/*
 * Checks which outside program or portal call a desktop request ends in. Shell scripts stand in
 * for the real tools and write their arguments to a record file, while a pretend OpenURI portal on
 * a private bus lists the calls it gets. PATH is pointed at the scripts before the workspace acts,
 * and results are polled because the programs start detached and the portal answers through the
 * event loop. Expected silence can only be shown by waiting and then finding no record.
 */
#include "platform/linux/LinuxWorkspace.h"

#include "ChildScripts.h"
#include "PrivateBus.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// The desktop portal's OpenURI interface as a test sees it: it records each request, with
// a passed descriptor read back as the path it names, and answers or refuses as told.
class FakeOpenUriPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")

public:
    // Set before the request is made. A refused call is still recorded, so a test can see the
    // attempt as well as the fallback.
    bool refuse = false;
    QStringList calls;

public Q_SLOTS:
    QDBusObjectPath OpenURI(const QString &, const QString &uri, const QVariantMap &) {
        return answer(u"OpenURI "_s + uri);
    }
    QDBusObjectPath OpenFile(const QString &, const QDBusUnixFileDescriptor &fd, const QVariantMap &) {
        return answer(u"OpenFile "_s + pathOf(fd));
    }
    QDBusObjectPath OpenDirectory(const QString &, const QDBusUnixFileDescriptor &fd, const QVariantMap &) {
        return answer(u"OpenDirectory "_s + pathOf(fd));
    }

private:
    static QString pathOf(const QDBusUnixFileDescriptor &fd) {
        // The descriptor received over the bus has its own number in this process, but its /proc
        // link still names the file that was opened. It is read during the call, while the
        // descriptor is open.
        return QFile::symLinkTarget(u"/proc/self/fd/%1"_s.arg(fd.fileDescriptor()));
    }
    QDBusObjectPath answer(const QString &call) {
        calls << call;
        // Sending an error marks the call as answered, so the path returned below is not sent as a
        // second reply.
        if (refuse)
            sendErrorReply(QDBusError::AccessDenied, u"refused"_s);
        return QDBusObjectPath(u"/org/freedesktop/portal/desktop/request/1_1/t"_s);
    }
};

class TestLinuxWorkspace : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A settings tool that records its arguments and what its stdin is.
    QString makeTool(const QString &dir, const QString &name) {
        const QString path = m_dir.filePath(dir + u'/' + name);
        const QString record = m_dir.filePath(u"launched-"_s + name);
        // "$*" joins the arguments with spaces, and readlink inherits the script's stdin, so the
        // link it reads names that stdin. A run with one argument leaves something like
        // "kcm_notifications|/dev/null".
        const QByteArray script =
            "#!/bin/sh\nprintf '%s|%s' \"$*\" \"$(readlink /proc/self/fd/0)\" > '" + record.toUtf8() + "'\n";
        // An empty path tells the caller that the script could not be written.
        return childscripts::writeScript(path, script) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void notificationSettingsCommand_data() {
        QTest::addColumn<QStringList>("installed"); // "dir/name"
        QTest::addColumn<QString>("searchPath");    // dirs relative to the temp dir, ':'-separated
        QTest::addColumn<QStringList>("expected");  // tool (relative) and its arguments; empty: none

        // The Xfce tool sits in the earlier directory and still loses, so the order of preference
        // among tools outranks the order of directories.
        QTest::newRow("GNOME first") << QStringList{u"a/xfce4-notifyd-config"_s, u"b/gnome-control-center"_s}
                                     << u"a:b"_s
                                     << QStringList{u"b/gnome-control-center"_s, u"notifications"_s};
        QTest::newRow("KDE before Xfce")
            << QStringList{u"c/systemsettings"_s, u"c/xfce4-notifyd-config"_s} << u"c"_s
            << QStringList{u"c/systemsettings"_s, u"kcm_notifications"_s};
        QTest::newRow("Xfce alone") << QStringList{u"d/xfce4-notifyd-config"_s} << u"d"_s
                                    << QStringList{u"d/xfce4-notifyd-config"_s};
        // With the same tool in both places, PATH order decides: e2 is listed before e1 although
        // e1 was installed first.
        QTest::newRow("first directory on PATH wins")
            << QStringList{u"e1/gnome-control-center"_s, u"e2/gnome-control-center"_s} << u"e2:e1"_s
            << QStringList{u"e2/gnome-control-center"_s, u"notifications"_s};
        QTest::newRow("not on PATH") << QStringList{u"f/gnome-control-center"_s} << u"g"_s << QStringList{};
        QTest::newRow("empty PATH") << QStringList{} << u""_s << QStringList{};
    }

    void notificationSettingsCommand() {
        QFETCH(QStringList, installed);
        QFETCH(QString, searchPath);
        QFETCH(QStringList, expected);
        // A fresh folder for each row keeps the tools of one row from being found in another.
        QTemporaryDir root;
        for (const QString &tool : installed)
            QVERIFY(childscripts::writeScript(root.filePath(tool), "#!/bin/sh\n"));
        QStringList dirs;
        // The order is kept, so "e2:e1" becomes the e2 folder followed by the e1 folder, both
        // below root.
        for (const QString &d : searchPath.split(u':', Qt::SkipEmptyParts))
            dirs << root.filePath(d);
        // A plain file with the right name but no exec bit is not a tool.
        QVERIFY(childscripts::writeScript(root.filePath(u"plain/gnome-control-center"_s), "x", false));
        // Placed in front, so the search meets the plain file before any real tool and must step
        // over it.
        dirs.prepend(root.filePath(u"plain"_s));
        const std::optional<QStringList> command =
            LinuxWorkspace::notificationSettingsCommand(dirs.join(u':'));
        // Rows without a tool stop here, since taking the first element of an empty list further
        // down would be invalid.
        if (expected.isEmpty()) {
            QVERIFY(!command);
            return;
        }
        QVERIFY(command);
        QStringList wanted = expected;
        // Only the program is made absolute; its arguments are compared as they stand in the
        // table.
        wanted[0] = root.filePath(expected.first());
        QCOMPARE(*command, wanted);
    }

    // Started detached, with /dev/null rather than our stdin (the notifier's command stream).
    void opensTheSettingsTool() {
        QVERIFY(!makeTool(u"tools"_s, u"systemsettings"_s).isEmpty());
        // The script needs readlink, so the system directories stay on PATH behind the test's own.
        ScopedEnv path("PATH", m_dir.filePath(u"tools"_s).toUtf8() + ":/usr/bin:/bin");
        // Our stdin is a pipe here, as it is in the notifier.
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // Descriptor 0 belongs to the whole process, so the original is kept aside and put back
        // right after the launch.
        const int savedStdin = ::dup(0);
        // If the tool inherited this stdin, its record would name a pipe instead of /dev/null.
        QCOMPARE(::dup2(fds[0], 0), 0);
        ::close(fds[0]);
        LinuxWorkspace workspace;
        workspace.openNotificationSettings();
        ::dup2(savedStdin, 0);
        ::close(savedStdin);
        const QString record = m_dir.filePath(u"launched-systemsettings"_s);
        // The shell creates the record before printf fills it, so existence alone would be too
        // early; the size is checked on a fresh QFileInfo at each poll.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
        ::close(fds[1]);
        QCOMPARE(QString::fromUtf8(testsupport::readFile(record)), u"kcm_notifications|/dev/null"_s);
    }

    // Links, files and folders go to the OpenURI portal when it runs (files and folders as
    // descriptors), to a detached xdg-open when it does not or when it refuses; a link
    // that is not http or https goes nowhere.
    void opensThroughThePortalOrXdgOpen_data() {
        QTest::addColumn<QString>("portal");     // none, answers, refuses
        QTest::addColumn<QString>("kind");       // url, file, directory
        QTest::addColumn<QString>("target");     // relative paths are below the temporary folder
        QTest::addColumn<QString>("portalCall"); // empty: none
        QTest::addColumn<QString>("xdgOpen");    // empty: not started

        // The %20 must arrive still encoded by either way; a decoded space would fail the
        // comparison.
        const QString link = u"https://chat.example/c/1?q=a%20b"_s;
        QTest::newRow("link, no portal") << u"none"_s << u"url"_s << link << QString() << link;
        QTest::newRow("link, portal")
            << u"answers"_s << u"url"_s << link << u"OpenURI "_s + link << QString();
        // A refusal is expected to leave both traces: the call to the portal, then the same link
        // given to xdg-open.
        QTest::newRow("link, portal refuses")
            << u"refuses"_s << u"url"_s << link << u"OpenURI "_s + link << link;
        QTest::newRow("file, no portal")
            << u"none"_s << u"file"_s << u"daemon log.txt"_s << QString() << u"daemon log.txt"_s;
        QTest::newRow("file, portal")
            << u"answers"_s << u"file"_s << u"daemon log.txt"_s << u"OpenFile daemon log.txt"_s << QString();
        QTest::newRow("folder, portal")
            << u"answers"_s << u"directory"_s << u"logs"_s << u"OpenDirectory logs"_s << QString();
        QTest::newRow("folder, portal refuses")
            << u"refuses"_s << u"directory"_s << u"logs"_s << u"OpenDirectory logs"_s << u"logs"_s;
        QTest::newRow("file link, no portal")
            << u"none"_s << u"url"_s << u"file:///etc/passwd"_s << QString() << QString();
        // The portal is running here, so an empty call list shows that the scheme was turned down
        // before anything was asked.
        QTest::newRow("custom scheme, portal")
            << u"answers"_s << u"url"_s << u"x-scheme:run"_s << QString() << QString();
    }

    void opensThroughThePortalOrXdgOpen() {
        QFETCH(QString, portal);
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(QString, portalCall);
        QFETCH(QString, xdgOpen);

        QTemporaryDir root;
        // The names are replaced wherever they occur, so "OpenFile daemon log.txt" becomes
        // "OpenFile " plus the full path, while a link passes through unchanged.
        const auto absolute = [&root](QString text) {
            for (const QString &name : {u"daemon log.txt"_s, u"logs"_s})
                text.replace(name, root.filePath(name));
            return text;
        };
        // The file must exist, because the portal is handed an open descriptor and not a name.
        QVERIFY(testsupport::writeFile(root.filePath(u"daemon log.txt"_s), "log\n"));
        QVERIFY(QDir(root.path()).mkdir(u"logs"_s));
        const QString record = root.filePath(u"xdg-open.record"_s);
        QVERIFY(childscripts::writeScript(root.filePath(u"bin/xdg-open"_s),
                                          "#!/bin/sh\nprintf '%s' \"$*\" > '" + record.toUtf8() + "'\n"));
        ScopedEnv path("PATH", root.filePath(u"bin"_s).toUtf8() + ":/usr/bin:/bin");

        PrivateBus bus;
        QVERIFY(bus.start());
        // Two connections make the request really cross the bus, descriptor included, although
        // both ends live in this process.
        QDBusConnection client = QDBusConnection::connectToBus(bus.address, u"workspace"_s);
        QDBusConnection service = QDBusConnection::connectToBus(bus.address, u"portal"_s);
        FakeOpenUriPortal fake;
        fake.refuse = portal == u"refuses"_s;
        // In the "none" rows neither the object nor the name appears on the bus.
        if (portal != u"none"_s) {
            QVERIFY(service.registerObject(u"/org/freedesktop/portal/desktop"_s, &fake,
                                           QDBusConnection::ExportAllSlots));
            QVERIFY(service.registerService(u"org.freedesktop.portal.Desktop"_s));
        }

        {
            LinuxWorkspace workspace(client);
            if (kind == u"url"_s)
                workspace.openUrl(QUrl(target), true);
            else if (kind == u"file"_s)
                workspace.openFile(root.filePath(target));
            else
                workspace.openDirectory(root.filePath(target));

            if (!portalCall.isEmpty())
                QTRY_COMPARE(fake.calls, QStringList{absolute(portalCall)});
            if (!xdgOpen.isEmpty()) {
                QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
                QCOMPARE(QString::fromUtf8(testsupport::readFile(record)), absolute(xdgOpen));
            } else {
                // Long enough for the portal's answer to come back and for a wrongly
                // started opener to have written its record.
                QTest::qWait(300);
                // Reached by rows where the portal took the request and by rows where the link
                // should go nowhere.
                QVERIFY(!QFileInfo::exists(record));
            }
            if (portalCall.isEmpty())
                QVERIFY(fake.calls.isEmpty());
        }
        // Both names are used again by the next row, which would otherwise be given these
        // connections to a bus that is gone.
        QDBusConnection::disconnectFromBus(u"workspace"_s);
        QDBusConnection::disconnectFromBus(u"portal"_s);
    }
};

QTEST_GUILESS_MAIN(TestLinuxWorkspace)
#include "tst_linuxworkspace.moc"
