#include "store/Preferences.h"

#include "store/StorePaths.h"

#include <QSettings>
#include <QStandardPaths>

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
    const QSettings settings(m_filePath, QSettings::IniFormat);
    return settings.value(key, defaultValue);
}

void Preferences::setValue(const QString &key, const QVariant &value) {
    {
        QSettings settings(m_filePath, QSettings::IniFormat);
        settings.setValue(key, value);
        settings.sync();
    }
    Q_EMIT changed(key);
}
