#include "platform/linux/LinuxWorkspace.h"

#include "ChildScripts.h"
#include "TestSupport.h"

#include <QDesktopServices>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace Qt::StringLiterals;

// Catches what QDesktopServices hands to the desktop, so nothing is really opened.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void handle(const QUrl &url) { urls << url; }
};

class TestLinuxWorkspace : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A settings tool that records its arguments and what its stdin is.
    QString makeTool(const QString &dir, const QString &name) {
        const QString path = m_dir.filePath(dir + u'/' + name);
        const QString record = m_dir.filePath(u"launched-"_s + name);
        const QByteArray script =
            "#!/bin/sh\nprintf '%s|%s' \"$*\" \"$(readlink /proc/self/fd/0)\" > '" + record.toUtf8() + "'\n";
        return childscripts::writeScript(path, script) ? path : QString();
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void notificationSettingsCommand_data() {
        QTest::addColumn<QStringList>("installed"); // "dir/name"
        QTest::addColumn<QString>("searchPath");    // dirs relative to the temp dir, ':'-separated
        QTest::addColumn<QStringList>("expected");  // tool (relative) and its arguments; empty: none

        QTest::newRow("GNOME first") << QStringList{u"a/xfce4-notifyd-config"_s, u"b/gnome-control-center"_s}
                                     << u"a:b"_s
                                     << QStringList{u"b/gnome-control-center"_s, u"notifications"_s};
        QTest::newRow("KDE before Xfce")
            << QStringList{u"c/systemsettings"_s, u"c/xfce4-notifyd-config"_s} << u"c"_s
            << QStringList{u"c/systemsettings"_s, u"kcm_notifications"_s};
        QTest::newRow("Xfce alone") << QStringList{u"d/xfce4-notifyd-config"_s} << u"d"_s
                                    << QStringList{u"d/xfce4-notifyd-config"_s};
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
        QTemporaryDir root;
        for (const QString &tool : installed)
            QVERIFY(childscripts::writeScript(root.filePath(tool), "#!/bin/sh\n"));
        QStringList dirs;
        for (const QString &d : searchPath.split(u':', Qt::SkipEmptyParts))
            dirs << root.filePath(d);
        // A plain file with the right name but no exec bit is not a tool.
        QVERIFY(childscripts::writeScript(root.filePath(u"plain/gnome-control-center"_s), "x", false));
        dirs.prepend(root.filePath(u"plain"_s));
        const std::optional<QStringList> command =
            LinuxWorkspace::notificationSettingsCommand(dirs.join(u':'));
        if (expected.isEmpty()) {
            QVERIFY(!command);
            return;
        }
        QVERIFY(command);
        QStringList wanted = expected;
        wanted[0] = root.filePath(expected.first());
        QCOMPARE(*command, wanted);
    }

    // Started detached, with /dev/null rather than our stdin (the notifier's command stream).
    void opensTheSettingsTool() {
        QVERIFY(!makeTool(u"tools"_s, u"systemsettings"_s).isEmpty());
        ScopedEnv path("PATH", m_dir.filePath(u"tools"_s).toUtf8() + ":/usr/bin:/bin");
        // Our stdin is a pipe here, as it is in the notifier.
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        const int savedStdin = ::dup(0);
        QCOMPARE(::dup2(fds[0], 0), 0);
        ::close(fds[0]);
        LinuxWorkspace workspace;
        workspace.openNotificationSettings();
        ::dup2(savedStdin, 0);
        ::close(savedStdin);
        const QString record = m_dir.filePath(u"launched-systemsettings"_s);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(record).size() > 0, 10000);
        ::close(fds[1]);
        QCOMPARE(QString::fromUtf8(testsupport::readFile(record)), u"kcm_notifications|/dev/null"_s);
    }

    void noSettingsToolIsQuiet() {
        ScopedEnv path("PATH", m_dir.filePath(u"nothing-here"_s).toUtf8());
        LinuxWorkspace workspace;
        workspace.openNotificationSettings();
    }

    void linksAndFilesGoToTheDesktop() {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(u"https"_s, &catcher, "handle");
        QDesktopServices::setUrlHandler(u"file"_s, &catcher, "handle");
        LinuxWorkspace workspace;
        workspace.openUrl(QUrl(u"https://chat.example/c/1"_s), true);
        workspace.openFile(u"/var/log/daemon log.txt"_s);
        workspace.openDirectory(u"/var/log"_s);
        QDesktopServices::unsetUrlHandler(u"https"_s);
        QDesktopServices::unsetUrlHandler(u"file"_s);
        QCOMPARE(catcher.urls, (QList<QUrl>{QUrl(u"https://chat.example/c/1"_s),
                                            QUrl::fromLocalFile(u"/var/log/daemon log.txt"_s),
                                            QUrl::fromLocalFile(u"/var/log"_s)}));
    }
};

QTEST_MAIN(TestLinuxWorkspace)
#include "tst_linuxworkspace.moc"
