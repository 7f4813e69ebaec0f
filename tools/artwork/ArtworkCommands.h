#pragma once

#include <QStringList>
#include <QTextStream>

// burrowly-artwork: renders the mascot, the panel silhouette, the application icon, the
// hicolor icon tree and the contact sheet to PNG files. `arguments` excludes the program
// name. Returns the process exit status: 0 done, 1 could not write, 2 bad arguments.
int runArtworkCommand(const QStringList &arguments, QTextStream &err);

// Sizes of the hicolor icon tree.
const QList<int> &iconTreeSizes();
