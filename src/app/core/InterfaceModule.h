#pragma once

#include <QString>

class InterfacePlugin;

// Finds and loads the interface module of this installation: the library directory beside
// the command's bin directory, in the build tree as where it is installed.
namespace InterfaceModule {

// The module's path for the executable at executablePath.
QString pathFor(const QString &executablePath);

// Loads the module of the running executable; null with the reason in *error when it is
// missing or is not ours. Usable before any application object exists.
InterfacePlugin *load(QString *error);

} // namespace InterfaceModule
