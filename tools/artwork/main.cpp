#include "ArtworkCommands.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    // Rendering needs no display; a developer who wants another platform sets it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The controls of the contact sheet are widgets, so this is a full QApplication.
    QApplication app(argc, argv);
    QTextStream err(stderr);
    const int status = runArtworkCommand(QApplication::arguments().mid(1), err);
    err.flush();
    return status;
}
