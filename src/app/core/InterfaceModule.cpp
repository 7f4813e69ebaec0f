#include "app/core/InterfaceModule.h"

#include "app/core/InterfacePlugin.h"

#include <QDir>
#include <QFileInfo>
#include <QPluginLoader>

using namespace Qt::StringLiterals;

namespace InterfaceModule {

QString pathFor(const QString &executablePath) {
    const QDir binDir = QFileInfo(executablePath).absoluteDir();
    return QDir::cleanPath(binDir.filePath(QStringLiteral(BURROWLY_INTERFACE_MODULE)));
}

InterfacePlugin *load(QString *error) {
    // No application object exists yet, so the kernel says where we run from; it has
    // already resolved any symbolic link on the way.
    const QString executable = QFileInfo(u"/proc/self/exe"_s).symLinkTarget();
    QPluginLoader loader(pathFor(executable));
    QObject *root = loader.instance();
    auto *plugin = qobject_cast<InterfacePlugin *>(root);
    if (!plugin && error)
        *error = root ? u"%1 is not the companion's interface"_s.arg(loader.fileName())
                      : u"%1: %2"_s.arg(loader.fileName(), loader.errorString());
    // The loader going out of scope keeps the library loaded for the life of the process.
    return plugin;
}

} // namespace InterfaceModule
