/*
 * Saves a timestamped copy of a memory image into a folder, then deletes the oldest copies there
 * until no more than keep remain; an empty result means nothing was saved.
 */
#include "transfer/backups.h"

#include "image/data_file.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qtx {

QString BackupFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups");
}

QString KeepBackup(const MemoryImage &image, BackupDirection direction, int keep, const QString &folder)
{
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return QString();

    // The name sorts in time order, so the oldest copies are the first names.
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz"));
    const QString suffix = direction == BackupDirection::Read ? QStringLiteral("read") : QStringLiteral("write");
    QString path = dir.filePath(stamp + QLatin1Char('_') + suffix + QStringLiteral(".QTX"));
    // Two copies made in the same millisecond and direction get -2, -3 and so on, so neither
    // overwrites the other.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = dir.filePath(stamp + QLatin1Char('_') + suffix + QLatin1Char('-') + QString::number(n) + QStringLiteral(".QTX"));

    if (WriteDataFile(QFile::encodeName(path).toStdString(), image) != DataFileError::None)
        return QString();

    // Only names matching the two backup patterns are counted or removed; any other file in the
    // folder stays untouched.
    QStringList copies = dir.entryList({QStringLiteral("*_read*.QTX"), QStringLiteral("*_write*.QTX")}, QDir::Files,
                                       QDir::Name);
    while (copies.size() > keep)
        dir.remove(copies.takeFirst());
    return path;
}

}  // namespace qtx
