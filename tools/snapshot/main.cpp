// burrowly-snapshot: renders the inbox panel offscreen over the daemon state the companion
// would read now (HOME, BURROWLY_CONFIG_PATH): one refresh, no watching, no commands.
#include "SnapshotArguments.h"
#include "WidgetTree.h"

#include "store/InboxStoreBridge.h"
#include "ui/inbox/InboxListPane.h"
#include "ui/inbox/InboxPopoverViewController.h"
#include "ui/theme/BurrowlyTheme.h"
#include "ui/theme/SegmentedPillControl.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QPixmap>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

QStringList argumentsOf(int argc, char *argv[]) {
    QStringList out;
    for (int i = 1; i < argc; ++i)
        out.append(QString::fromLocal8Bit(argv[i]));
    return out;
}

void printError(const QString &message) {
    std::fprintf(stderr, "burrowly-snapshot: %s\n", message.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char *argv[]) {
    QString error;
    const std::optional<SnapshotArguments> args = SnapshotArguments::parse(argumentsOf(argc, argv), &error);
    if (!args) {
        printError(error);
        return kExitUsage;
    }
    // Rendering needs no display; a developer who wants another platform sets one. The
    // device pixel ratio is the screen's, so it is set before Qt starts.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(args->scale));
    qunsetenv("QT_SCREEN_SCALE_FACTORS");
    qunsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
    QApplication app(argc, argv);
    if (args->appearance)
        BurrowlyTheme::setAppearance(*args->appearance == u"dark"_s ? Appearance::dark : Appearance::light);

    InboxStoreBridge store;
    store.setHotKeyActive(!args->hotKeyInactive);
    InboxPopoverViewController panel(&store, args->window);
    // Showing the panel refreshes the store once, as it does whenever it appears.
    panel.show();
    if (args->showAll)
        panel.listPane()->filterControl()->setSelectedIndex(1);
    if (args->itemId)
        panel.openItem(*args->itemId);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();

    const QPixmap pixmap = panel.grab();
    if (!pixmap.save(args->outPath, "PNG")) {
        printError(u"could not write %1"_s.arg(args->outPath));
        return kExitWriteFailed;
    }
    if (args->treePath) {
        QFile file(*args->treePath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(QJsonDocument(WidgetTree::describe(&panel)).toJson(QJsonDocument::Indented)) < 0) {
            printError(u"could not write %1"_s.arg(*args->treePath));
            return kExitWriteFailed;
        }
    }
    return 0;
}
