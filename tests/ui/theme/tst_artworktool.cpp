/*
 * Runs the artwork command line tool as a child process and checks its exit code, its error text
 * and the images it writes. runTool() starts the program named by BURROWLY_ARTWORK; most image
 * tests then load the result and compare it pixel by pixel with the same drawing made in this
 * process through MouseArtwork. The tests share one temporary directory, where path() places their
 * output. Three exit codes are expected: 0 for success, 2 for arguments the tool refuses and 1
 * when the output cannot be written.
 */
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/MouseArtwork.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Outcome of one tool run. The default exitCode of -1 stands for a run that gave no usable result;
// it matches none of the codes the tests expect (0, 1 and 2), so such a run fails the first
// QCOMPARE.
struct Run {
    int exitCode = -1;
    QString err;
};

// Blocks until the tool ends, for at most 60 seconds. A program that cannot be started, a timeout
// and a crash all return the default Run, so the caller sees -1 and an empty err instead of a
// misleading exit code.
Run runTool(const QStringList &arguments) {
    QProcess process;
    process.setProgram(qEnvironmentVariable("BURROWLY_ARTWORK"));
    process.setArguments(arguments);
    // The tool chooses the offscreen platform by itself when none is set.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(u"QT_QPA_PLATFORM"_s);
    // With the display variables gone as well, the result does not depend on whether the tests are
    // started from a desktop session or on a machine without a screen.
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    process.setProcessEnvironment(env);
    process.start();
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return {};
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// Image comparison looks at the pixel format and not just at the colours. A PNG read from disk and
// an image painted in memory can differ in format and device pixel ratio, so both sides go through
// here before they are compared.
QImage canonical(QImage image) {
    image.setDevicePixelRatio(1);
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Produces the reference picture for the mascot command: the state is drawn into a square of size
// by size pixels. The fill is needed because a new QImage has uninitialised memory, and the area
// around the mascot has to be transparent as in the tool's output.
QImage renderInProcess(const MouseDrawState &state, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    MouseArtwork::drawBurrowlyMouse(p, QRectF(0, 0, size, size), state);
    return image;
}

} // namespace

// Lets a whole MouseDrawState travel through a test table column and come back out in QFETCH.
Q_DECLARE_METATYPE(MouseDrawState)

class TestArtworkTool : public QObject {
    Q_OBJECT

private:
    // Shared by all tests and deleted with its contents when the test object is destroyed. Files
    // stay between tests, so a fixed name such as status.png is overwritten by the next data row.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

private Q_SLOTS:
    // A failure here stops the whole run before any test starts. An unset variable yields an empty
    // path, which is not executable, so it is caught by the second check.
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        QVERIFY2(QFileInfo(qEnvironmentVariable("BURROWLY_ARTWORK")).isExecutable(),
                 "BURROWLY_ARTWORK not set");
    }

    // Each row gives the same state twice: as FIELD=VALUE strings for the tool and as a struct for
    // the reference drawing. A field changed on one side must be changed on the other.
    void mascotMatchesTheDrawing_data() {
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<int>("size");
        QTest::addColumn<MouseDrawState>("expected");
        MouseDrawState s;
        QTest::newRow("defaults") << QStringList() << 640 << s;
        // Back to the defaults before the next row, so that no field set for an earlier row leaks
        // into this one.
        s = {};
        s.showBell = false;
        s.eyeExpression = MouseEyeExpression::happy;
        QTest::newRow("no bell, happy")
            << QStringList{u"showBell=false"_s, u"eyeExpression=happy"_s} << 200 << s;
        s = {};
        s.blinkAmount = 0.7;
        s.thinkingPhase = 0.25;
        s.dropShadow = true;
        s.bellAngle = 0.2;
        QTest::newRow("blink, thinking, shadow") << QStringList{u"blinkAmount=0.7"_s, u"thinkingPhase=0.25"_s,
                                                                u"dropShadow=1"_s, u"bellAngle=0.2"_s}
                                                 << 320 << s;
        s = {};
        s.showSoundWaves = true;
        s.waveAlpha = 0.9;
        s.sleepPhase = 0.5;
        s.showDraftNote = true;
        s.bodyBob = -1;
        s.earWiggle = 0.3;
        QTest::newRow("waves, sleep, note, bob, ears")
            << QStringList{u"showSoundWaves=true"_s, u"waveAlpha=0.9"_s, u"sleepPhase=0.5"_s,
                           u"showDraftNote=true"_s,  u"bodyBob=-1"_s,    u"earWiggle=0.3"_s}
            << 256 << s;
        // The expected state is the plain default: a later value for the same field replaces the
        // earlier one, and "none" returns the phase to unset.
        s = {};
        QTest::newRow("a phase given then taken back")
            << QStringList{u"sleepPhase=0.5"_s, u"sleepPhase=none"_s} << 128 << s;
    }

    void mascotMatchesTheDrawing() {
        QFETCH(QStringList, states);
        QFETCH(int, size);
        QFETCH(MouseDrawState, expected);
        QStringList args{u"mascot"_s, u"--size"_s, QString::number(size)};
        // Every field gets its own option, for example "--state showBell=false --state
        // eyeExpression=happy". The defaults row adds none.
        for (const QString &s : states)
            args << u"--state"_s << s;
        // The row name becomes part of the file name, with spaces turned into underscores: "no
        // bell, happy" is written to mascot-no_bell,_happy.png.
        const QString out =
            path(u"mascot-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag())).replace(u' ', u'_'));
        args << u"--out"_s << out;
        const Run run = runTool(args);
        QCOMPARE(run.exitCode, 0);
        const QImage image(out);
        // An image that failed to load has size 0 by 0, so this check comes before any pixel is
        // read.
        QCOMPARE(image.size(), QSize(size, size));
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        QCOMPARE(canonical(image), canonical(renderInProcess(expected, size)));
    }

    // Compares fixed points with theme colours instead of a second rendering. A mistake in the
    // shared drawing code would change both pictures in mascotMatchesTheDrawing() alike and pass
    // there, but it can show up here.
    void mascotPixels() {
        const QString out = path(u"check.png"_s);
        QCOMPARE(runTool({u"mascot"_s, u"--size"_s, u"640"_s, u"--out"_s, out}).exitCode, 0);
        const QImage image(out);
        QCOMPARE(image.pixelColor(320, 500), BurrowlyTheme::folderFront());
        QCOMPARE(image.pixelColor(70, 300), BurrowlyTheme::folderBack());
        QCOMPARE(image.pixelColor(320, 620).alpha(), 0);
    }

    void statusBar_data() {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<bool>("alert");
        QTest::addColumn<bool>("working");
        QTest::addColumn<bool>("offline");
        QTest::addColumn<double>("swing");
        QTest::newRow("rest") << QStringList() << false << false << false << 0.0;
        QTest::newRow("alert") << QStringList{u"--has-alert"_s} << true << false << false << 0.0;
        // The swing is negative on purpose of coverage: "-0.3" begins with a dash, yet it has to
        // be taken as the value of --bell-swing and not as another option.
        QTest::newRow("working, offline, swing")
            << QStringList{u"--working"_s, u"--offline"_s, u"--bell-swing"_s, u"-0.3"_s} << false << true
            << true << -0.3;
    }

    void statusBar() {
        QFETCH(QStringList, flags);
        QFETCH(bool, alert);
        QFETCH(bool, working);
        QFETCH(bool, offline);
        QFETCH(double, swing);
        const QString out = path(u"status.png"_s);
        QCOMPARE(runTool(QStringList{u"status-bar"_s} + flags + QStringList{u"--out"_s, out}).exitCode, 0);
        const QImage image(out);
        QCOMPARE(image.size(), QSize(44, 36));
        QCOMPARE(canonical(image),
                 canonical(MouseArtwork::makeStatusBarImage(alert, working, offline, swing)));
        QCOMPARE(image.pixelColor(10, 16).alpha(), 0); // an eye cut-out
        // Asks for visible ink at this point without fixing its exact opacity; together with the
        // line above it tells a cut-out from the drawn shape.
        QVERIFY(image.pixelColor(14, 12).alpha() > 100);
    }

    void appIcon() {
        const QString out = path(u"icon.png"_s);
        QCOMPARE(runTool({u"app-icon"_s, u"--size"_s, u"96"_s, u"--out"_s, out}).exitCode, 0);
        const QImage image(out);
        QCOMPARE(image.size(), QSize(96, 96));
        QCOMPARE(canonical(image), canonical(MouseArtwork::makeAppIconImage(96)));
    }

    void iconTree() {
        const QString root = path(u"tree"_s);
        QCOMPARE(runTool({u"icons"_s, u"--out-dir"_s, root}).exitCode, 0);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
            // Both %2 markers take the size, so 16 gives hicolor/16x16/apps/burrowly-channel.png
            // below the root.
            const QImage image(u"%1/hicolor/%2x%2/apps/burrowly-channel.png"_s.arg(root).arg(size));
            QCOMPARE(image.size(), QSize(size, size));
            QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
        }
        // Nine matches the number of sizes in the loop, so a directory for an additional size
        // fails the test. Adding a size means changing the list and this count.
        QCOMPARE(QDir(root + u"/hicolor"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 9);
    }

    void gallery() {
        const QString out = path(u"gallery.png"_s);
        QCOMPARE(runTool({u"gallery"_s, u"--out"_s, out}).exitCode, 0);
        const QImage image(out);
        QVERIFY(image.width() >= 1200 && image.height() >= 800);
        // Light half on the left, dark half on the right, each on its own background.
        QCOMPARE(image.pixelColor(2, 2),
                 BurrowlyTheme::color(BurrowlyTheme::Token::background, Appearance::light));
        // The dark half starts at the middle: in a picture 1200 pixels wide this reads x = 602.
        QCOMPARE(image.pixelColor(image.width() / 2 + 2, 2),
                 BurrowlyTheme::color(BurrowlyTheme::Token::background, Appearance::dark));
    }

    // Each row pairs a refused command line with a fragment of the expected error text. Apart from
    // the fault it names, a row is kept complete, so that the message can be tied to that fault.
    void badArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QString out = u"never.png"_s;
        QTest::newRow("nothing") << QStringList() << u"usage:"_s;
        QTest::newRow("unknown command") << QStringList{u"poster"_s} << u"unknown command \"poster\""_s;
        QTest::newRow("mascot without size")
            << QStringList{u"mascot"_s, u"--out"_s, out} << u"--size is required"_s;
        QTest::newRow("size zero") << QStringList{u"mascot"_s, u"--size"_s, u"0"_s, u"--out"_s, out}
                                   << u"--size must be a whole number from 1 to 4096"_s;
        QTest::newRow("size not a number")
            << QStringList{u"app-icon"_s, u"--size"_s, u"big"_s, u"--out"_s, out} << u"got \"big\""_s;
        QTest::newRow("size too large")
            << QStringList{u"app-icon"_s, u"--size"_s, u"100000"_s, u"--out"_s, out} << u"from 1 to 4096"_s;
        QTest::newRow("no out") << QStringList{u"app-icon"_s, u"--size"_s, u"64"_s} << u"--out is required"_s;
        // A repeated --out is refused, in contrast to --state, which mascotMatchesTheDrawing()
        // passes several times.
        QTest::newRow("out twice") << QStringList{u"gallery"_s, u"--out"_s, out, u"--out"_s, out}
                                   << u"--out given more than once"_s;
        QTest::newRow("value missing") << QStringList{u"status-bar"_s, u"--out"_s, out, u"--bell-swing"_s}
                                       << u"--bell-swing needs a value"_s;
        QTest::newRow("swing not finite")
            << QStringList{u"status-bar"_s, u"--bell-swing"_s, u"nan"_s, u"--out"_s, out}
            << u"--bell-swing must be a number"_s;
        QTest::newRow("foreign option")
            << QStringList{u"icons"_s, u"--size"_s, u"3"_s, u"--out-dir"_s, u"x"_s}
            << u"unexpected argument \"--size\""_s;
        QTest::newRow("unknown field")
            << QStringList{u"mascot"_s, u"--size"_s, u"64"_s, u"--state"_s, u"tail=1"_s, u"--out"_s, out}
            << u"unknown state field \"tail\""_s;
        QTest::newRow("no equals sign")
            << QStringList{u"mascot"_s, u"--size"_s, u"64"_s, u"--state"_s, u"showBell"_s, u"--out"_s, out}
            << u"FIELD=VALUE"_s;
        QTest::newRow("bad number") << QStringList{u"mascot"_s,           u"--size"_s, u"64"_s, u"--state"_s,
                                                   u"blinkAmount=lots"_s, u"--out"_s,  out}
                                    << u"blinkAmount must be a number"_s;
        QTest::newRow("infinite number")
            << QStringList{u"mascot"_s, u"--size"_s, u"64"_s, u"--state"_s, u"bodyBob=inf"_s, u"--out"_s, out}
            << u"bodyBob must be a number"_s;
        QTest::newRow("bad boolean") << QStringList{u"mascot"_s,         u"--size"_s, u"64"_s, u"--state"_s,
                                                    u"showBell=maybe"_s, u"--out"_s,  out}
                                     << u"showBell must be true or false"_s;
        QTest::newRow("bad expression")
            << QStringList{u"mascot"_s, u"--size"_s, u"64"_s, u"--state"_s, u"eyeExpression=angry"_s,
                           u"--out"_s,  out}
            << u"normal, happy, thinking or sleepy"_s;
    }

    void badArguments() {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        // The rows name their output by the relative path never.png. The child inherits this
        // working directory, so a file written by mistake would land exactly where the last check
        // looks for it.
        QDir::setCurrent(m_dir.path());
        const Run run = runTool(args);
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.err.contains(message), qPrintable(run.err));
        QVERIFY(!QFileInfo::exists(path(u"never.png"_s)));
    }

    // The arguments are valid here and the failure comes from the file system, hence exit code 1
    // and not 2. A file used as a folder blocks the write whatever rights the user running the
    // tests has.
    void unwritableOutput() {
        // A regular file where the output's folder should be.
        const QString blocker = path(u"blocker"_s);
        QFile file(blocker);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        const Run run = runTool({u"app-icon"_s, u"--size"_s, u"32"_s, u"--out"_s, blocker + u"/icon.png"_s});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(u"cannot"_s), qPrintable(run.err));
    }
};

QTEST_MAIN(TestArtworkTool)
#include "tst_artworktool.moc"
