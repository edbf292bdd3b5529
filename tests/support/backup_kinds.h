// The copies a backup folder holds, by kind, for tests of what a transfer kept.
#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

namespace qtx::test {

// The copies in the folder, oldest first, by the last word of their names
// ("2026-12-13_14-05-09-123_read-unusable.QTX" -> "read-unusable").
inline QStringList BackupKindsIn(const QString &folder)
{
    QStringList kinds;
    for (QString name : QDir(folder).entryList({QStringLiteral("*.QTX")}, QDir::Files, QDir::Name)) {
        name.chop(4);
        kinds << name.mid(name.indexOf(QLatin1Char('_'), 11) + 1);
    }
    return kinds;
}

}  // namespace qtx::test
