#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Sets an environment variable for the lifetime of the object, restoring the old value
// (or its absence) afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::optional<QByteArray> &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray m_name;
    std::optional<QByteArray> m_previous;
};

namespace testsupport {

// Writes bytes to path, creating parent directories; false on any failure.
bool writeFile(const QString &path, const QByteArray &bytes);

// Writes through a temporary file and a rename, as a careful daemon does.
bool writeFileAtomically(const QString &path, const QByteArray &bytes);

QByteArray readFile(const QString &path);

// Root of the source tree and of the build tree, as the test runner passes them.
QString sourceDir();
QString binaryDir();

} // namespace testsupport
