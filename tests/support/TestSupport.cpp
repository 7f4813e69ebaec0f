/*
 * Supplies the tests with a scoped environment override and small file helpers that report failure
 * through their return value, not by failing the test.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

ScopedEnv::ScopedEnv(const char *name, const std::optional<QByteArray> &value) : m_name(name)
{
    // Left at nullopt when the variable was unset, so the destructor can tell that from a variable
    // set to nothing.
    if (qEnvironmentVariableIsSet(name))
        m_previous = qgetenv(name);
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_previous)
        qputenv(m_name.constData(), *m_previous);
    else
        qunsetenv(m_name.constData());
}

namespace testsupport {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return file.write(bytes) == bytes.size();
}

bool writeFileAtomically(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write is remembered by QSaveFile and makes commit() return false, leaving the old
    // file in place.
    file.write(bytes);
    return file.commit();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads the same as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString sourceDir()
{
    return qEnvironmentVariable("BURROWLY_SOURCE_DIR");
}

QString binaryDir()
{
    return qEnvironmentVariable("BURROWLY_BINARY_DIR");
}

} // namespace testsupport
