#pragma once

#include <QProcess>
#include <QString>

// An X server of a test's own: Xvfb picks a free display itself and prints its number once
// it accepts clients, so parallel runs and stale lock files of other servers cannot
// collide with it. Sets DISPLAY and the xcb platform for the application made after it.
inline bool startPrivateXvfb(QProcess &xvfb, const QString &screen = QStringLiteral("640x480x24")) {
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!xvfb.waitForStarted(5000))
        return false;
    QByteArray number;
    while (!number.contains('\n') && xvfb.waitForReadyRead(20000))
        number += xvfb.readAllStandardOutput();
    if (!number.contains('\n'))
        return false;
    qputenv("DISPLAY", ":" + number.trimmed());
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}
