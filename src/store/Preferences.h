#pragma once

#include <QObject>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVariantHash>

#include <optional>

// The companion's own settings (display preferences, window positions) in one INI file,
// $XDG_CONFIG_HOME/burrowly-channel/companion.conf unless a test names another. Every read
// opens the file afresh, so what another instance of the companion wrote is seen at once.
class Preferences : public QObject {
    Q_OBJECT

public:
    // The file of this user's companion.
    static QString defaultFilePath();

    explicit Preferences(QObject *parent = nullptr);
    explicit Preferences(QString filePath, QObject *parent = nullptr);

    const QString &filePath() const { return m_filePath; }

    // A key never written reads as the default.
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    bool boolValue(const QString &key) const { return value(key, false).toBool(); }
    // A window's stored place: both coordinates written, each a finite number no farther
    // out than maxCoordinate. Anything else (one key alone, text, NaN, infinity, a huge
    // value from a hand-edited file) is no stored place, and the caller picks its default.
    std::optional<QPointF> position(const QString &xKey, const QString &yKey) const;
    // Beyond any desktop, and well inside what whole pixels can hold.
    static constexpr double maxCoordinate = 1 << 24;
    // Writes the file whole, then emits changed() even when the value was already so. When
    // the file cannot be written (a full disk), it keeps its previous contents and the value
    // is held in memory until a later write succeeds.
    void setValue(const QString &key, const QVariant &value);

Q_SIGNALS:
    void changed(const QString &key);

private:
    // The file's keys with the unsaved values over them; false when it cannot be written.
    bool write();

    QString m_filePath;
    QVariantHash m_unsaved;
};
