/*
 * Checks KeepBackup against a throwaway folder. Each call writes the image as a .QTX file named by
 * date and direction, then returns its path. Older .QTX copies beyond the given count are removed
 * in name order. A folder that cannot be created gives an empty path. ReadDataFile reads each copy
 * back to show the bytes survive.
 */
#include "image/data_file.h"
#include "transfer/backups.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;

class TestBackups : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheImageNamedByDirection();
    void keepsOnlyTheNewestCopies();
    void aFolderThatCannotBeMadeGivesNoPath();
};

void TestBackups::keepsTheImageNamedByDirection()
{
    QTemporaryDir dir;
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    image.set(100, 0x5A);

    // Both calls keep up to 100 copies, far more than the two made here, so neither file is
    // pruned.
    const QString read = KeepBackup(image, BackupDirection::Read, 100, dir.path());
    const QString written = KeepBackup(image, BackupDirection::Write, 100, dir.path());
    QVERIFY(read.endsWith(QStringLiteral("_read.QTX")));
    QVERIFY(written.endsWith(QStringLiteral("_write.QTX")));
    QVERIFY(QFileInfo(read).fileName().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

    for (const QString &path : {read, written}) {
        // Each file holds only the raw image, exactly kImageSize bytes.
        QCOMPARE(QFileInfo(path).size(), qint64(kImageSize));
        MemoryImage back;
        QCOMPARE(ReadDataFile(QFile::encodeName(path).toStdString(), back), DataFileError::None);
        QVERIFY(back == image);
    }
}

void TestBackups::keepsOnlyTheNewestCopies()
{
    QTemporaryDir dir;
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);

    // Older copies from earlier days, and a file that is not a backup.
    for (int day = 1; day <= 5; ++day) {
        // Names shaped like real backups but dated long ago, so they sort by name before today's
        // copy.
        QFile old(dir.filePath(QStringLiteral("2020-01-0%1_10-00-00-000_read.QTX").arg(day)));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(kImageSize, '\0'));
    }
    QFile notes(dir.filePath(QStringLiteral("notes.txt")));
    QVERIFY(notes.open(QIODevice::WriteOnly));
    notes.close();

    // Keeping 3 out of five old copies plus the new one removes days 01 to 03, which sort first.
    // notes.txt does not match *.QTX and stays.
    const QString newest = KeepBackup(image, BackupDirection::Write, 3, dir.path());
    const QStringList left = QDir(dir.path()).entryList({QStringLiteral("*.QTX")}, QDir::Files, QDir::Name);
    QCOMPARE(left.size(), 3);
    QCOMPARE(left.at(0), QStringLiteral("2020-01-04_10-00-00-000_read.QTX"));
    QCOMPARE(left.at(1), QStringLiteral("2020-01-05_10-00-00-000_read.QTX"));
    QCOMPARE(dir.filePath(left.at(2)), newest);
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
}

void TestBackups::aFolderThatCannotBeMadeGivesNoPath()
{
    QTemporaryDir dir;
    // A plain file sits where a folder is needed, so file/backups cannot be created beneath it.
    QFile blocker(dir.filePath(QStringLiteral("file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    MemoryImage image;
    QVERIFY(KeepBackup(image, BackupDirection::Read, 100, dir.filePath(QStringLiteral("file/backups"))).isEmpty());
}

QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
