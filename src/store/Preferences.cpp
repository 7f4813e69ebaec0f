#include "store/Preferences.h"

#include "store/StorePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <chrono>
#include <cmath>
#include <filesystem>

using namespace Qt::StringLiterals;

QString Preferences::defaultFilePath() {
    return StorePaths::join(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                            u"burrowly-channel/companion.conf"_s);
}

Preferences::Preferences(QObject *parent)
    : Preferences(defaultFilePath(), parent) {}

Preferences::Preferences(QString filePath, QObject *parent)
    : QObject(parent)
    , m_filePath(std::move(filePath)) {}

QVariant Preferences::value(const QString &key, const QVariant &defaultValue) const {
    if (const auto unsaved = m_unsaved.constFind(key); unsaved != m_unsaved.cend())
        return *unsaved;
    const QSettings settings(m_filePath, QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

std::optional<QPointF> Preferences::position(const QString &xKey, const QString &yKey) const {
    const auto coordinate = [this](const QString &key) -> std::optional<double> {
        const QVariant stored = value(key);
        bool ok = false;
        const double number = stored.isValid() ? stored.toDouble(&ok) : 0;
        if (!ok || !std::isfinite(number) || std::abs(number) > maxCoordinate)
            return std::nullopt;
        return number;
    };
    const std::optional<double> x = coordinate(xKey);
    const std::optional<double> y = coordinate(yKey);
    if (!x || !y)
        return std::nullopt;
    return QPointF(*x, *y);
}

namespace {

Q_LOGGING_CATEGORY(lcPreferences, "burrowly.preferences")

std::filesystem::path fsPath(const QString &path) {
    return QFile::encodeName(path).toStdString();
}

bool renameOver(const QString &from, const QString &to) {
    std::error_code error;
    std::filesystem::rename(fsPath(from), fsPath(to), error);
    return !error;
}

// QSettings parses a file again only when its size or its modification time (to the
// millisecond) differ from what it parsed last; a same-size replacement within one tick of
// the file system's clock would keep both and be missed. So a new file is dated after the
// one it replaces.
void dateAfter(const QString &path, const QString &replaced) {
    using std::chrono::floor;
    using std::chrono::milliseconds;
    std::error_code error;
    const auto before = floor<milliseconds>(std::filesystem::last_write_time(fsPath(replaced), error));
    if (error)
        return;
    const auto mine = floor<milliseconds>(std::filesystem::last_write_time(fsPath(path), error));
    if (!error && mine <= before)
        std::filesystem::last_write_time(fsPath(path), before + milliseconds(1), error);
}

bool sameValue(const QVariant &a, const QVariant &b) {
    // The INI file gives booleans and numbers back as text.
    return a == b || (a.toString() == b.toString() && !a.toString().isEmpty());
}

} // namespace

// QSettings replaces the file even when the disk filled up halfway and reports no error,
// which would lose every other preference. So the new file is written beside the old one,
// read back under a name QSettings has not cached, compared, and only then renamed over it.
// What could not be saved is kept in memory, so this session still behaves as asked, and
// goes to the file with the next write that succeeds.
void Preferences::setValue(const QString &key, const QVariant &value) {
    m_unsaved.insert(key, value);
    if (write())
        m_unsaved.clear();
    else
        qCWarning(lcPreferences, "could not save %s to %s; the file keeps its previous contents",
                  qUtf8Printable(key), qUtf8Printable(m_filePath));
    Q_EMIT changed(key);
}

bool Preferences::write() {
    const QFileInfo target(m_filePath);
    if (!QDir().mkpath(target.absolutePath()))
        return false;
    QVariantHash intended;
    {
        const QSettings current(m_filePath, QSettings::IniFormat);
        for (const QString &existing : current.allKeys())
            intended.insert(existing, current.value(existing));
    }
    for (auto it = m_unsaved.cbegin(); it != m_unsaved.cend(); ++it)
        intended.insert(it.key(), it.value());

    // Two fresh names: one QSettings writes, one the file is read back from. QSettings
    // keeps what it wrote in memory per name and would answer from there.
    const QString pattern = target.absolutePath() + u"/."_s + target.fileName() + u".XXXXXX"_s;
    QTemporaryFile written(pattern);
    QTemporaryFile readBack(pattern);
    if (!written.open() || !readBack.open())
        return false;
    written.close();
    readBack.close();
    {
        QSettings out(written.fileName(), QSettings::IniFormat);
        for (auto it = intended.cbegin(); it != intended.cend(); ++it)
            out.setValue(it.key(), it.value());
        out.sync();
        if (out.status() != QSettings::NoError)
            return false;
    }
    if (!renameOver(written.fileName(), readBack.fileName()))
        return false;
    {
        const QSettings check(readBack.fileName(), QSettings::IniFormat);
        if (check.status() != QSettings::NoError || check.allKeys().size() != intended.size())
            return false;
        for (auto it = intended.cbegin(); it != intended.cend(); ++it) {
            if (!sameValue(it.value(), check.value(it.key())))
                return false;
        }
    }
    const QFileDevice::Permissions mode = target.exists()
                                              ? target.permissions()
                                              : QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadGroup | QFileDevice::ReadOther;
    QFile::setPermissions(readBack.fileName(), mode);
    dateAfter(readBack.fileName(), m_filePath);
    return renameOver(readBack.fileName(), m_filePath);
}
