#include "link/backups.h"

#include "image/data_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <mutex>

namespace qtx {

namespace {

struct BackupKind
{
    BackupDirection direction;
    const char *suffix;  // the last word of the name
};

constexpr std::array<BackupKind, 3> kBackupKinds{{
    {BackupDirection::Read, "read"},
    {BackupDirection::Write, "write"},
    {BackupDirection::ReadUnusable, "read-unusable"},
}};

QString SuffixOf(BackupDirection direction)
{
    for (const BackupKind &kind : kBackupKinds) {
        if (kind.direction == direction)
            return QString::fromLatin1(kind.suffix);
    }
    return QString();
}

// One copy in the folder, from its name: "<stamp>_<kind>.QTX". Copies of
// earlier versions made within one millisecond carry "-<n>" after the kind.
struct BackupName
{
    QString fileName;
    QString stamp;
    QString kind;
    int sequence = 1;
};

// Sorted oldest first. A stamp sorts in time order as text; copies made within
// one millisecond follow their sequence numbers, whatever their kind.
QList<BackupName> BackupsIn(const QDir &dir)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d-\\d{3})_([a-z]+(?:-[a-z]+)*)(?:-(\\d+))?\\.QTX$"));
    QList<BackupName> backups;
    for (const QString &name : dir.entryList({QStringLiteral("*.QTX")}, QDir::Files)) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (!match.hasMatch())
            continue;
        BackupName backup{name, match.captured(1), match.captured(2), 1};
        if (match.hasCaptured(3))
            backup.sequence = match.captured(3).toInt();
        backups << backup;
    }
    std::sort(backups.begin(), backups.end(), [](const BackupName &a, const BackupName &b) {
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.sequence < b.sequence;
    });
    return backups;
}

bool HoldsImage(const QString &path, const MemoryImage &image)
{
    const DataFileResult<MemoryImage> held = ReadDataFile(QFile::encodeName(path).toStdString());
    return held && held.value() == image;
}

}  // namespace

QString BackupFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups");
}

Result<QString> KeepBackup(const MemoryImage &image, BackupDirection direction, int keep, const QString &folder)
{
    // The radios of a fleet keep their copies in one folder at the same time:
    // two copies made in the same millisecond would get the same name, and the
    // look at the newest copy would race with the next one being written.
    static std::mutex oneAtATime;
    const std::lock_guard<std::mutex> lock(oneAtATime);

    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return Fail("cannot create the folder " + QDir::toNativeSeparators(folder).toStdString());

    QList<BackupName> backups = BackupsIn(dir);
    // Reading the same radio twice, or writing the same image again after a
    // failed attempt, adds nothing that is not already kept.
    if (!backups.isEmpty() && HoldsImage(dir.filePath(backups.last().fileName), image))
        return dir.filePath(backups.last().fileName);

    // Names sort in time order, so the newest copy is the last name. The new
    // stamp must come after every one already there: one millisecond on when
    // two copies fall within the same millisecond, or when the clock was put
    // back (the end of summer time, say).
    const QString format = QStringLiteral("yyyy-MM-dd_HH-mm-ss-zzz");
    BackupName name;
    name.stamp = QDateTime::currentDateTime().toString(format);
    if (!backups.isEmpty() && backups.last().stamp >= name.stamp) {
        // Counted as plain fields, so no summer-time gap gets in the way.
        const QString &last = backups.last().stamp;
        const QDateTime fields(QDate::fromString(last.left(10), QStringLiteral("yyyy-MM-dd")),
                               QTime::fromString(last.mid(11), QStringLiteral("HH-mm-ss-zzz")), Qt::UTC);
        const QDateTime next = fields.addMSecs(1);
        // Past the last millisecond of year 9999 a stamp would grow a fifth
        // digit, which no name of the folder may have: the copy takes the last
        // stamp again with the next sequence number.
        if (next.date().year() <= 9999) {
            name.stamp = next.toString(format);
        } else {
            name.stamp = last;
            name.sequence = backups.last().sequence + 1;
        }
    }
    name.kind = SuffixOf(direction);
    name.fileName = name.stamp + QLatin1Char('_') + name.kind
        + (name.sequence > 1 ? QLatin1Char('-') + QString::number(name.sequence) : QString()) + QStringLiteral(".QTX");
    const QString path = dir.filePath(name.fileName);

    const DataFileResult<> written = WriteDataFile(QFile::encodeName(path).toStdString(), image);
    if (!written)
        return Fail(QFile::encodeName(QDir::toNativeSeparators(path)).toStdString() + ": " + written.detail());
    backups << name;

    // The limit holds per kind: many writes never push out the last reads.
    QList<BackupName> sameKind;
    for (const BackupName &backup : std::as_const(backups)) {
        if (backup.kind == name.kind)
            sameKind << backup;
    }
    for (qsizetype i = 0; i + keep < sameKind.size(); ++i)
        dir.remove(sameKind.at(i).fileName);
    return path;
}

}  // namespace qtx
