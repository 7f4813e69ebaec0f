// The build installed into a fresh prefix, and the Debian package made from it, looked at
// the way a desktop, a software centre and dpkg look at them.

#include "PrivateBus.h"
#include "TestSupport.h"
#include "platform/linux/DBusInstanceBus.h"
#include "platform/linux/FreedesktopNotificationCenter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPixmap>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <map>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

const QString kBinary = u"burrowly-companion"_s;
const QString kInterfaceModule = u"lib/burrowly-channel/burrowly-interface.so"_s;
const QString kApplicationId = u"cn.larkspan.burrowly_channel"_s;
const QString kDesktopFile = u"share/applications/cn.larkspan.burrowly_channel.desktop"_s;
const QString kServiceFile = u"share/dbus-1/services/cn.larkspan.burrowly_channel.service"_s;
const QString kMetainfoFile = u"share/metainfo/cn.larkspan.burrowly_channel.metainfo.xml"_s;
const QString kIconName = u"burrowly-channel"_s;
const QList<int> kIconSizes{16, 22, 24, 32, 48, 64, 128, 256, 512};

struct RunResult {
    bool started = false;
    int exitCode = -1;
    QString output; // standard output and standard error, interleaved
};

RunResult run(const QString &program, const QStringList &arguments, int timeoutMs = 60000,
              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    RunResult result;
    result.started = process.waitForStarted(10000);
    if (!result.started)
        return result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(3000);
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromUtf8(process.readAll());
    return result;
}

QString describe(const QString &program, const RunResult &result) {
    if (!result.started)
        return u"%1 could not be started (scripts/setup.sh installs it)"_s.arg(program);
    return u"%1 exited %2:\n%3"_s.arg(program).arg(result.exitCode).arg(result.output);
}

// Every file below root, as paths relative to it.
QSet<QString> filesBelow(const QString &root) {
    QSet<QString> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.insert(QDir(root).relativeFilePath(it.next()));
    return files;
}

// A desktop entry as groups of keys; enough of the format for the keys read here.
using DesktopEntry = std::map<QString, QHash<QString, QString>>;

DesktopEntry readDesktopEntry(const QString &path) {
    DesktopEntry entry;
    QString group;
    const QString text = QString::fromUtf8(testsupport::readFile(path));
    for (const QString &raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2);
            entry[group];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0)
            entry[group].insert(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return entry;
}

QString commandOf(const QString &exec) {
    return exec.split(u' ', Qt::SkipEmptyParts).value(0);
}

// The parts of the AppStream file that tie it to the rest of the installation.
struct Metainfo {
    QString id;
    QString launchable;
    QString binary;
    QStringList screenshots;
    QStringList releases;
    QString error;
};

Metainfo readMetainfo(const QString &path) {
    Metainfo info;
    QXmlStreamReader xml(testsupport::readFile(path));
    QStringList open;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            open << xml.name().toString();
            const QString parent = open.value(open.size() - 2);
            const QString name = open.last();
            if (name == u"release")
                info.releases << xml.attributes().value(u"version"_s).toString() + u'|' +
                                     xml.attributes().value(u"date"_s).toString();
            if (name == u"id" && parent == u"component")
                info.id = xml.readElementText();
            else if (name == u"launchable" && xml.attributes().value(u"type"_s) == u"desktop-id")
                info.launchable = xml.readElementText();
            else if (name == u"binary" && parent == u"provides")
                info.binary = xml.readElementText();
            else if (name == u"image" && parent == u"screenshot")
                info.screenshots << xml.readElementText();
            else
                continue;
            open.removeLast(); // readElementText consumed the end element
        } else if (xml.isEndElement()) {
            open.removeLast();
        }
    }
    if (xml.hasError())
        info.error = xml.errorString();
    return info;
}

} // namespace

class TestPackaging : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_prefix;
    QTemporaryDir m_debDir;
    QString m_deb;
    std::optional<QString> m_debError;

    // The package is built once, by whichever function needs it first, so each function
    // also passes when it runs alone.
    bool buildPackage() {
        if (m_debError)
            return m_debError->isEmpty();
        m_debError = QString();
        const RunResult result =
            run(QStringLiteral(BURROWLY_CPACK_COMMAND),
                {u"-G"_s, u"DEB"_s, u"--config"_s,
                 QDir(testsupport::binaryDir()).filePath(u"CPackConfig.cmake"_s), u"-B"_s, m_debDir.path()},
                180000);
        const QStringList debs = QDir(m_debDir.path()).entryList({u"*.deb"_s}, QDir::Files);
        if (!m_debDir.isValid())
            *m_debError = u"no folder for the package"_s;
        else if (result.exitCode != 0)
            *m_debError = describe(u"cpack"_s, result);
        else if (debs.size() != 1)
            *m_debError = u"cpack made %1 packages: %2"_s.arg(debs.size()).arg(debs.join(u' '));
        else
            m_deb = m_debDir.filePath(debs.first());
        return m_debError->isEmpty();
    }

    QString installed(const QString &relative) const { return m_prefix.filePath(relative); }

    QString debField(const QString &field) {
        const RunResult result = run(u"dpkg-deb"_s, {u"--field"_s, m_deb, field});
        return result.exitCode == 0 ? result.output.trimmed() : QString();
    }

private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(!testsupport::binaryDir().isEmpty(), "BURROWLY_BINARY_DIR names the build to install");
        QVERIFY(m_prefix.isValid());
        const RunResult result =
            run(QStringLiteral(BURROWLY_CMAKE_COMMAND),
                {u"--install"_s, testsupport::binaryDir(), u"--prefix"_s, m_prefix.path()});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(u"cmake --install"_s, result)));
    }

    // Exactly the companion's files: a development tool (the stand-in daemon, the inbox,
    // artwork and snapshot tools, benchmarks) or a stray build product must never ship.
    void installsExactlyTheCompanionsFiles() {
        QSet<QString> expected{u"bin/"_s + kBinary, kInterfaceModule, kDesktopFile, kMetainfoFile,
                               kServiceFile};
        for (int size : kIconSizes)
            expected.insert(u"share/icons/hicolor/%1x%1/apps/%2.png"_s.arg(size).arg(kIconName));
        const QSet<QString> actual = filesBelow(m_prefix.path());

        const QSet<QString> missing = expected - actual;
        const QSet<QString> extra = actual - expected;
        QVERIFY2(missing.isEmpty(), qPrintable(u"not installed: "_s + missing.values().join(u", ")));
        QVERIFY2(extra.isEmpty(),
                 qPrintable(u"installed but not part of the package: "_s + extra.values().join(u", ")));
        QVERIFY(QFileInfo(installed(u"bin/"_s + kBinary)).isExecutable());
    }

    // The interface module where the command looks for it, a Qt plugin of ours that
    // exports nothing but its plugin entry: the layers it carries stay its own, so none of
    // them can bind to the command's copy.
    void interfaceModuleIsAPluginOfOurOwn() {
        const QString module = installed(kInterfaceModule);
        QPluginLoader loader(module);
        QCOMPARE(loader.metaData().value(u"IID"_s).toString(),
                 u"cn.larkspan.burrowly_channel.InterfacePlugin/1"_s);

        const RunResult symbols = run(u"nm"_s, {u"-D"_s, u"--defined-only"_s, u"--format=posix"_s, module});
        QVERIFY2(symbols.exitCode == 0, qPrintable(describe(u"nm"_s, symbols)));
        QStringList exported;
        for (const QString &line : symbols.output.split(u'\n', Qt::SkipEmptyParts)) {
            const QString name = line.section(u' ', 0, 0);
            // Names the linker or a sanitizer runtime adds start with an underscore; C++
            // names (_Z…) are ours.
            if (!name.startsWith(u'_') || name.startsWith(u"_Z"_s))
                exported << name;
        }
        exported.sort();
        QCOMPARE(exported, (QStringList{u"qt_plugin_instance"_s, u"qt_plugin_query_metadata_v2"_s}));
    }

    // The install rules themselves: a tool that gains an install() rule shows up in its
    // folder's generated install script even when nothing has been built for it yet.
    void noToolHasAnInstallRule() {
        const QString toolsBuild = QDir(testsupport::binaryDir()).filePath(u"tools"_s);
        QDirIterator it(toolsBuild, {u"cmake_install.cmake"_s}, QDir::Files, QDirIterator::Subdirectories);
        int scripts = 0;
        while (it.hasNext()) {
            const QString script = it.next();
            ++scripts;
            QVERIFY2(!testsupport::readFile(script).contains("file(INSTALL"),
                     qPrintable(u"a development tool installs files: "_s + script));
        }
        QVERIFY2(scripts > 0, qPrintable(u"no install scripts under "_s + toolsBuild));
    }

    // Sizes and formats where desktops look for them: a fixed-size folder
    // holds PNGs of exactly that size, scalable/ holds only SVG.
    void everyIconMatchesItsFolder() {
        const QString root = installed(u"share/icons/hicolor"_s);
        const QRegularExpression fixed(u"^(\\d+)x(\\1)/apps/[^/]+\\.png$"_s);
        const QRegularExpression scalable(u"^scalable/apps/[^/]+\\.svgz?$"_s);
        const QSet<QString> icons = filesBelow(root);
        QVERIFY(!icons.isEmpty());
        for (const QString &icon : icons) {
            if (scalable.match(icon).hasMatch())
                continue;
            const QRegularExpressionMatch match = fixed.match(icon);
            QVERIFY2(match.hasMatch(), qPrintable(u"not a place for this icon: "_s + icon));
            QImageReader reader(QDir(root).filePath(icon));
            QCOMPARE(reader.format(), QByteArray("png"));
            const int size = match.captured(1).toInt();
            QCOMPARE(reader.size(), QSize(size, size));
        }
    }

    void desktopEntryValidates() {
        const RunResult result = run(u"desktop-file-validate"_s, {installed(kDesktopFile)});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(u"desktop-file-validate"_s, result)));
        // Warnings do not change the exit code; they are faults all the same.
        QVERIFY2(!result.output.contains(u"warning:"_s), qPrintable(result.output));
    }

    void metainfoValidates() {
        const RunResult result =
            run(u"appstreamcli"_s, {u"validate"_s, u"--no-net"_s, u"--pedantic"_s, installed(kMetainfoFile)});
        QVERIFY2(result.exitCode == 0, qPrintable(describe(u"appstreamcli validate"_s, result)));
        // Infos do not fail validation; the content rating one means software centres
        // would show the application as unrated.
        QVERIFY2(
            !result.output.contains(QRegularExpression(u"^[EWI]: "_s, QRegularExpression::MultilineOption)),
            qPrintable(result.output));
    }

    // The launcher and each of its actions start the binary that was installed, and the
    // icon they name is the one installed.
    void desktopEntryStartsTheInstalledBinary() {
        const DesktopEntry entry = readDesktopEntry(installed(kDesktopFile));
        QVERIFY(entry.count(u"Desktop Entry"_s));
        const QHash<QString, QString> &main = entry.at(u"Desktop Entry"_s);
        QCOMPARE(commandOf(main.value(u"Exec"_s)), kBinary);
        QCOMPARE(main.value(u"Icon"_s), kIconName);
        QVERIFY(QFileInfo(installed(u"bin/"_s + commandOf(main.value(u"Exec"_s)))).isExecutable());

        const QStringList actions = main.value(u"Actions"_s).split(u';', Qt::SkipEmptyParts);
        QCOMPARE(actions, (QStringList{u"open-inbox"_s, u"toggle-pet"_s}));
        for (const QString &action : actions) {
            const QString group = u"Desktop Action "_s + action;
            QVERIFY2(entry.count(group), qPrintable(u"no group for action "_s + action));
            QVERIFY2(!entry.at(group).value(u"Name"_s).isEmpty(), qPrintable(action));
            QCOMPARE(commandOf(entry.at(group).value(u"Exec"_s)), kBinary);
        }
        // The hot key as Linux desktops write it.
        QCOMPARE(entry.at(u"Desktop Action open-inbox"_s).value(u"Name"_s), u"打开 Inbox (Ctrl+Alt+P)"_s);
    }

    // The desktop starts the companion through D-Bus activation to deliver a click: the
    // entry says so, and the service of the same name starts the installed binary. The
    // notification hint, the window's desktop file name and the bus name are that id too.
    void applicationIdTiesEntryServiceAndBusName() {
        QCOMPARE(QFileInfo(kDesktopFile).completeBaseName(), kApplicationId);
        const DesktopEntry entry = readDesktopEntry(installed(kDesktopFile));
        QCOMPARE(entry.at(u"Desktop Entry"_s).value(u"DBusActivatable"_s), u"true"_s);
        // Kept for launchers that do not activate over D-Bus.
        QCOMPARE(entry.at(u"Desktop Entry"_s).value(u"Exec"_s), kBinary + u" --ui"_s);

        const DesktopEntry service = readDesktopEntry(installed(kServiceFile));
        QVERIFY(service.count(u"D-BUS Service"_s));
        const QHash<QString, QString> &keys = service.at(u"D-BUS Service"_s);
        QCOMPARE(keys.value(u"Name"_s), kApplicationId);
        QCOMPARE(keys.value(u"Exec"_s), QDir(m_prefix.path()).filePath(u"bin/"_s + kBinary));
        QVERIFY(QFileInfo(keys.value(u"Exec"_s)).isExecutable());

        QCOMPARE(FreedesktopNotificationCenter::desktopEntry, kApplicationId);
        QCOMPARE(DBusInstanceBus::applicationId, kApplicationId);
        const QByteArray plugin = testsupport::readFile(installed(kInterfaceModule));
        QVERIFY2(plugin.contains(kApplicationId.toUtf8()), "the window's desktop file name");
        QVERIFY(!plugin.contains("burrowly-channel.desktop"));
    }

    void metainfoDescribesThisInstallation() {
        const Metainfo info = readMetainfo(installed(kMetainfoFile));
        QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
        QCOMPARE(info.id, u"cn.larkspan.burrowly_channel"_s);
        QCOMPARE(u"share/applications/"_s + info.launchable, kDesktopFile);
        QCOMPARE(info.binary, kBinary);
        QCOMPARE(info.releases, QStringList{QStringLiteral(BURROWLY_PROJECT_VERSION) + u"|2026-12-16"_s});

        // Both screenshots, from one published folder, as software centres fetch them.
        QCOMPARE(info.screenshots.size(), 2);
        const QRegularExpression url(
            u"^https://[A-Za-z0-9.-]+(:\\d+)?(/[^/\\s]+)*/(panel-draft|pet-ringing)\\.png$"_s);
        for (const QString &shot : info.screenshots)
            QVERIFY2(url.match(shot).hasMatch(), qPrintable(shot));
        QCOMPARE(info.screenshots.at(0).section(u'/', 0, -2), info.screenshots.at(1).section(u'/', 0, -2));
        QVERIFY(info.screenshots.at(0).endsWith(u"/panel-draft.png"_s));
        QVERIFY(info.screenshots.at(1).endsWith(u"/pet-ringing.png"_s));
    }

    // The look-up a desktop makes: the icon named by the desktop entry, in the hicolor
    // theme, among the installed data. The theme's index is the system's (hicolor-icon-theme
    // ships it, as on every desktop), copied aside so that only installed icons can answer.
    void iconThemeFindsEverySize_data() {
        QTest::addColumn<int>("size");
        for (int size : kIconSizes)
            QTest::addRow("%dpx", size) << size;
    }

    void iconThemeFindsEverySize() {
        QFETCH(int, size);
        const QString systemIndex = u"/usr/share/icons/hicolor/index.theme"_s;
        QVERIFY2(QFileInfo::exists(systemIndex),
                 "hicolor-icon-theme is missing (scripts/setup.sh installs it)");
        QTemporaryDir indexRoot;
        QVERIFY(testsupport::writeFile(indexRoot.filePath(u"hicolor/index.theme"_s),
                                       testsupport::readFile(systemIndex)));
        QIcon::setThemeSearchPaths({installed(u"share/icons"_s), indexRoot.path()});
        QIcon::setThemeName(u"hicolor"_s);

        const QIcon icon = QIcon::fromTheme(kIconName);
        QVERIFY2(!icon.isNull(), "the theme does not know the icon");
        QVERIFY2(icon.availableSizes().contains(QSize(size, size)),
                 qPrintable(u"sizes found: %1"_s.arg(QDebug::toString(icon.availableSizes()))));

        // Qt may draw a size from a larger folder that the index marks scalable over it, so
        // the pixels are not compared with one file; they must be the mascot, not a blank.
        const QPixmap pixmap = icon.pixmap(QSize(size, size));
        QVERIFY(!pixmap.isNull());
        QCOMPARE(pixmap.size(), QSize(size, size));
        const QImage image = pixmap.toImage();
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) == 255;
        QVERIFY2(opaque >= size * size / 4, qPrintable(u"%1 opaque pixels"_s.arg(opaque)));
    }

    // The package a user installs: its name, control fields, dependencies and contents.
    void debianPackageIsBuilt() {
        QVERIFY2(buildPackage(), qPrintable(*m_debError));
        const QString arch = run(u"dpkg"_s, {u"--print-architecture"_s}).output.trimmed();
        QCOMPARE(QFileInfo(m_deb).fileName(),
                 u"burrowly-channel_%1_%2.deb"_s.arg(QStringLiteral(BURROWLY_PROJECT_VERSION), arch));
        QCOMPARE(debField(u"Package"_s), u"burrowly-channel"_s);
        QCOMPARE(debField(u"Version"_s), QStringLiteral(BURROWLY_PROJECT_VERSION));
        QCOMPARE(debField(u"Section"_s), u"net"_s);
        QVERIFY(debField(u"Maintainer"_s).contains(QRegularExpression(u"^.+ <[^@\\s]+@[^@\\s]+>$"_s)));
        QVERIFY(!debField(u"Description"_s).isEmpty());
    }

    void debianPackageDepends_data() {
        QTest::addColumn<QString>("package");
        for (const char *name : {"libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6dbus6",
                                 "qt6-qpa-plugins", "libxcb1", "libxcb-keysyms1", "libxcb-xfixes0",
                                 "fonts-noto-cjk", "fonts-noto-color-emoji", "sound-theme-freedesktop"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }

    void debianPackageDepends() {
        QFETCH(QString, package);
        QVERIFY2(buildPackage(), qPrintable(*m_debError));
        const QStringList depends = debField(u"Depends"_s).split(u',', Qt::SkipEmptyParts);
        bool found = false;
        for (const QString &dependency : depends) {
            // "name", "name (>= version)", or an alternative "a | b" whose first choice is name
            if (dependency.split(u'|').first().trimmed().section(u' ', 0, 0).section(u':', 0, 0) == package)
                found = true;
        }
        QVERIFY2(found, qPrintable(u"Depends: "_s + depends.join(u',')));
    }

    void debianPackageHoldsTheInstalledFiles() {
        QVERIFY2(buildPackage(), qPrintable(*m_debError));
        const RunResult listing = run(u"dpkg-deb"_s, {u"--contents"_s, m_deb});
        QVERIFY2(listing.exitCode == 0, qPrintable(describe(u"dpkg-deb --contents"_s, listing)));
        QSet<QString> files;
        for (const QString &line : listing.output.split(u'\n', Qt::SkipEmptyParts)) {
            if (line.startsWith(u'-')) // regular files only, as "cmake --install" produced them
                files.insert(line.section(u' ', -1).remove(0, 2)); // "./usr/bin/x" -> "usr/bin/x"
        }
        QSet<QString> expected;
        for (const QString &file : filesBelow(m_prefix.path()))
            expected.insert(u"usr/"_s + file);
        QCOMPARE(files, expected);
    }

    // The package installs below /usr, and its D-Bus service starts the binary there.
    void packagedServiceStartsTheSystemBinary() {
        QVERIFY2(buildPackage(), qPrintable(*m_debError));
        QTemporaryDir root;
        const RunResult extract = run(u"dpkg-deb"_s, {u"--extract"_s, m_deb, root.path()});
        QVERIFY2(extract.exitCode == 0, qPrintable(describe(u"dpkg-deb --extract"_s, extract)));
        const DesktopEntry service = readDesktopEntry(root.filePath(u"usr/"_s + kServiceFile));
        QVERIFY(service.count(u"D-BUS Service"_s));
        QCOMPARE(service.at(u"D-BUS Service"_s).value(u"Exec"_s), u"/usr/bin/"_s + kBinary);
    }

    // The stripped binary out of the package still runs: the status query on a private bus
    // with no notification service answers with one status line.
    void packagedBinaryRuns() {
        QVERIFY2(buildPackage(), qPrintable(*m_debError));
        QTemporaryDir root;
        const RunResult extract = run(u"dpkg-deb"_s, {u"--extract"_s, m_deb, root.path()});
        QVERIFY2(extract.exitCode == 0, qPrintable(describe(u"dpkg-deb --extract"_s, extract)));

        PrivateBus bus;
        QVERIFY(bus.start());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address);
        env.remove(u"DISPLAY"_s);
        env.remove(u"WAYLAND_DISPLAY"_s);
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(root.filePath(u"usr/bin/"_s + kBinary), {u"--status"_s});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        const QJsonObject line = QJsonDocument::fromJson(process.readAllStandardOutput().trimmed()).object();
        QCOMPARE(line.value(u"type"_s).toString(), u"status"_s);
        QVERIFY(!line.value(u"authStatus"_s).toString().isEmpty());
    }

    // The command finds its interface where it was installed: --ui on the offscreen
    // platform loads the module from the prefix and from the unpacked package alike, and
    // builds the interface (it takes the session's interactive name once the shell exists).
    void interfaceLoadsWhereInstalled_data() {
        QTest::addColumn<bool>("fromPackage");
        QTest::newRow("cmake --install") << false;
        QTest::newRow("package") << true;
    }

    void interfaceLoadsWhereInstalled() {
        QFETCH(bool, fromPackage);
        QTemporaryDir root;
        QString prefix = m_prefix.path();
        if (fromPackage) {
            QVERIFY2(!m_deb.isEmpty(), "no package was built");
            const RunResult extract = run(u"dpkg-deb"_s, {u"--extract"_s, m_deb, root.path()});
            QVERIFY2(extract.exitCode == 0, qPrintable(describe(u"dpkg-deb --extract"_s, extract)));
            prefix = root.filePath(u"usr"_s);
        }

        PrivateBus bus;
        QVERIFY(bus.start());
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, bus.address);
        env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
        env.insert(u"HOME"_s, home.path());
        env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
        env.remove(u"BURROWLY_CONFIG_PATH"_s);
        QProcess process;
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QDir(prefix).filePath(u"bin/"_s + kBinary), {u"--ui"_s});
        QVERIFY(process.waitForStarted(10000));
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address, u"packaging"_s);
        const QString interactive = u"cn.larkspan.burrowly_channel.interactive_%1"_s.arg(process.processId());
        QTRY_VERIFY_WITH_TIMEOUT(connection.interface()->isServiceRegistered(interactive).value(), 20000);
        const QByteArray maps = testsupport::readFile(u"/proc/%1/maps"_s.arg(process.processId()));
        const QString module = QFileInfo(QDir(prefix).filePath(kInterfaceModule)).canonicalFilePath();
        QVERIFY2(maps.contains(module.toUtf8()), maps.constData());
        process.terminate();
        QVERIFY(process.waitForFinished(10000));
        QDBusConnection::disconnectFromBus(u"packaging"_s);
    }
};

QTEST_MAIN(TestPackaging)
#include "tst_Packaging.moc"
