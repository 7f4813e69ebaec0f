#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The command line of burrowly-snapshot, read before Qt starts (the scale has to be known
// by then):
//   burrowly-snapshot panel [--window] [--item ID] [--all] [--appearance light|dark]
//                           [--scale N] [--no-hotkey] --out FILE.png [--tree FILE.json]
struct SnapshotArguments {
    bool window = false;
    bool hotKeyInactive = false; // as where Ctrl+Alt+P could not be registered
    std::optional<QString> itemId;
    bool showAll = false;
    std::optional<QString> appearance;
    double scale = 1.0;
    QString outPath;
    std::optional<QString> treePath;

    // Without the program name. On a bad command line, error says why in one line.
    static std::optional<SnapshotArguments> parse(const QStringList &arguments, QString *error);
};
