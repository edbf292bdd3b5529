// The copies kept of every image read from a radio or about to be written to
// one: named by time and kind, never twice the same image in a row, limited
// per kind, and, for a write, taken only once the radio has answered. The
// transfers run against the scripted radio on its virtual clock.
#include "image/data_file.h"
#include "link/backups.h"
#include "link/radio_session.h"

#include "support/image_bytes.h"
#include "support/scripted_radio.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>
#include <vector>

using namespace qtx;
using qtx::test::RadioScript;
using qtx::test::ScriptedRadio;

namespace {

MemoryImage DefaultImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    return image;
}

MemoryImage Marked(uint8_t mark)
{
    MemoryImage image = DefaultImage();
    image.set(100, mark);
    return image;
}

struct Kept
{
    QString name;
    MemoryImage image;
};

// The copies in the folder, oldest first, as a technician would list them.
QList<Kept> KeptIn(const QString &folder)
{
    QList<Kept> kept;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.QTX")}, QDir::Files, QDir::Name)) {
        Kept k{name, {}};
        if (const DataFileResult<MemoryImage> read = ReadDataFile(QFile::encodeName(dir.filePath(name)).toStdString()))
            k.image = read.value();
        else
            qWarning("unreadable backup %s", qPrintable(name));
        kept << k;
    }
    return kept;
}

QList<MemoryImage> ImagesOfKind(const QList<Kept> &kept, const QString &kind)
{
    QList<MemoryImage> images;
    for (const Kept &k : kept) {
        if (k.name.contains(QLatin1Char('_') + kind))
            images << k.image;
    }
    return images;
}

// Notes when the radio has answered, and how many bytes had gone out by then.
// Writes `image` as every front end does, through a session that keeps its
// copies in `folder`.
WriteOutcome WriteThroughSession(ScriptedRadio &radio, const MemoryImage &image, const QString &folder)
{
    RadioSession session(radio, SessionSetup{QStringLiteral("1"), kPortWindowBaud, folder, nullptr});
    TransferObserver none;
    return session.write(image, none);
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

}  // namespace

class TestBackups : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheImageNamedByKind();
    void sameAsTheNewestIsNotKeptAgain();
    void limitHoldsPerKind();
    void newestStaysLastWhenTheClockGoesBack();
    void newestStaysLastAfterTheLastStampThereIs();
    void failureSaysWhy();
    void writeBackupOnlyOnceTheRadioAnswers_data();
    void writeBackupOnlyOnceTheRadioAnswers();
    void aReadSurvivesManyFailedWrites();
    void aBlankRadiosBytesAreKeptAsTheyCame();
    void manyRadiosKeepCopiesInOneFolderAtOnce();
};

void TestBackups::keepsTheImageNamedByKind()
{
    QTemporaryDir dir;
    const QString read = KeepBackup(Marked(1), BackupDirection::Read, 100, dir.path()).value();
    const QString written = KeepBackup(Marked(2), BackupDirection::Write, 100, dir.path()).value();
    QVERIFY(read.endsWith(QStringLiteral("_read.QTX")));
    QVERIFY(written.endsWith(QStringLiteral("_write.QTX")) || written.contains(QStringLiteral("_write-")));
    QVERIFY(QFileInfo(read).fileName().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));

    const QList<Kept> kept = KeptIn(dir.path());
    QCOMPARE(kept.size(), 2);
    QVERIFY(kept[0].image == Marked(1));
    QVERIFY(kept[1].image == Marked(2));
    for (const QString &path : {read, written})
        QCOMPARE(QFileInfo(path).size(), qint64(kImageSize));
}

void TestBackups::sameAsTheNewestIsNotKeptAgain()
{
    QTemporaryDir dir;
    const QString first = KeepBackup(Marked(1), BackupDirection::Read, 100, dir.path()).value();
    // The same image again, of either kind, is already kept: its copy is named.
    QCOMPARE(KeepBackup(Marked(1), BackupDirection::Read, 100, dir.path()).value(), first);
    QCOMPARE(KeepBackup(Marked(1), BackupDirection::Write, 100, dir.path()).value(), first);
    QCOMPARE(KeptIn(dir.path()).size(), 1);
    // Only the newest counts: an image kept earlier is kept again after another.
    QVERIFY(KeepBackup(Marked(2), BackupDirection::Write, 100, dir.path()));
    QVERIFY(KeepBackup(Marked(1), BackupDirection::Write, 100, dir.path()));
    const QList<Kept> kept = KeptIn(dir.path());
    QCOMPARE(kept.size(), 3);
    QVERIFY(kept[2].image == Marked(1));
}

void TestBackups::limitHoldsPerKind()
{
    QTemporaryDir dir;
    // Older copies from earlier days, and files that are no backups.
    for (int day = 1; day <= 5; ++day)
        WriteFile(dir.filePath(QStringLiteral("2020-01-0%1_10-00-00-000_read.QTX").arg(day)),
                  QByteArray(kImageSize, char(day)));
    WriteFile(dir.filePath(QStringLiteral("2020-01-01_09-00-00-000_write.QTX")), QByteArray(kImageSize, 'w'));
    WriteFile(dir.filePath(QStringLiteral("notes.txt")), "mine");
    WriteFile(dir.filePath(QStringLiteral("SITE.QTX")), QByteArray(kImageSize, 's'));

    for (uint8_t mark = 10; mark < 14; ++mark)
        QVERIFY(KeepBackup(Marked(mark), BackupDirection::Write, 3, dir.path()));

    const QList<Kept> kept = KeptIn(dir.path());
    QStringList names;
    for (const Kept &k : kept)
        names << k.name;
    // Every read is still there; of the writes the newest three.
    for (int day = 1; day <= 5; ++day)
        QVERIFY(names.contains(QStringLiteral("2020-01-0%1_10-00-00-000_read.QTX").arg(day)));
    QVERIFY(!names.contains(QStringLiteral("2020-01-01_09-00-00-000_write.QTX")));
    QCOMPARE(ImagesOfKind(kept, QStringLiteral("write")), QList<MemoryImage>({Marked(11), Marked(12), Marked(13)}));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("notes.txt"))));
    QVERIFY(QFile::exists(dir.filePath(QStringLiteral("SITE.QTX"))));
}

void TestBackups::newestStaysLastWhenTheClockGoesBack()
{
    // A copy stamped later than now (the clock was put back since): the new
    // copy must still sort after it, or the next one would be compared with
    // the wrong "newest".
    QTemporaryDir dir;
    const QString future = dir.filePath(QStringLiteral("2099-12-31_23-59-59-999_read.QTX"));
    QVERIFY(WriteDataFile(QFile::encodeName(future).toStdString(), Marked(1)));
    const QString path = KeepBackup(Marked(2), BackupDirection::Write, 100, dir.path()).value();
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral("2100-01-01_00-00-00-000_write.QTX"));
    QCOMPARE(KeepBackup(Marked(2), BackupDirection::Read, 100, dir.path()).value(), path);
    const QString third = KeepBackup(Marked(3), BackupDirection::Read, 100, dir.path()).value();
    QCOMPARE(QFileInfo(third).fileName(), QStringLiteral("2100-01-01_00-00-00-001_read.QTX"));
    // Names of an earlier version, with a number for copies within one
    // millisecond, count in that order.
    const QString numbered = dir.filePath(QStringLiteral("2100-01-01_00-00-00-001_read-2.QTX"));
    QVERIFY(WriteDataFile(QFile::encodeName(numbered).toStdString(), Marked(4)));
    QCOMPARE(QFileInfo(KeepBackup(Marked(5), BackupDirection::Read, 100, dir.path()).value()).fileName(),
             QStringLiteral("2100-01-01_00-00-00-002_read.QTX"));
    QVERIFY(KeepBackup(Marked(4), BackupDirection::Read, 100, dir.path()));
    QCOMPARE(KeptIn(dir.path()).size(), 6);
}

void TestBackups::newestStaysLastAfterTheLastStampThereIs()
{
    // One millisecond after the last stamp of year 9999 has five digits of
    // year: the copies go on numbered, so they still match the folder's names,
    // sort after it and are counted by the limit.
    QTemporaryDir dir;
    const QString stamp = QStringLiteral("9999-12-31_23-59-59-999_");
    QVERIFY(WriteDataFile(QFile::encodeName(dir.filePath(stamp + "read.QTX")).toStdString(), Marked(1)));
    const QString write = KeepBackup(Marked(2), BackupDirection::Write, 2, dir.path()).value();
    QCOMPARE(QFileInfo(write).fileName(), stamp + "write-2.QTX");
    // The newest is the write just kept, so the same image is not kept again.
    QCOMPARE(KeepBackup(Marked(2), BackupDirection::Read, 2, dir.path()).value(), write);
    QCOMPARE(QFileInfo(KeepBackup(Marked(3), BackupDirection::Read, 2, dir.path()).value()).fileName(),
             stamp + "read-3.QTX");
    QCOMPARE(QFileInfo(KeepBackup(Marked(4), BackupDirection::Read, 2, dir.path()).value()).fileName(),
             stamp + "read-4.QTX");
    // Two reads kept: the oldest went, the write and the numbered reads stay.
    const QList<Kept> kept = KeptIn(dir.path());
    QStringList names;
    for (const Kept &k : kept)
        names << k.name;
    QCOMPARE(names, QStringList({stamp + "read-3.QTX", stamp + "read-4.QTX", stamp + "write-2.QTX"}));
    QVERIFY(kept[0].image == Marked(3) && kept[1].image == Marked(4) && kept[2].image == Marked(2));
}

void TestBackups::failureSaysWhy()
{
    QTemporaryDir dir;
    WriteFile(dir.filePath(QStringLiteral("file")), "in the way");
    const Result<QString> blocked =
        KeepBackup(Marked(1), BackupDirection::Read, 100, dir.filePath(QStringLiteral("file/backups")));
    QVERIFY(!blocked);
    QVERIFY2(blocked.detail().find("cannot create the folder") != std::string::npos, blocked.detail().c_str());

    // A folder marked read-only (root too respects the mark).
    const QString locked = dir.filePath(QStringLiteral("locked"));
    QVERIFY(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    const Result<QString> refused = KeepBackup(Marked(1), BackupDirection::Read, 100, locked);
    QVERIFY(!refused);
    QVERIFY2(refused.detail().find("is read-only") != std::string::npos, refused.detail().c_str());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void TestBackups::writeBackupOnlyOnceTheRadioAnswers_data()
{
    // clang-format off
    QTest::addColumn<bool>("answers");
    QTest::addColumn<int>("blocksAcknowledged");
    QTest::newRow("silent radio: no copy") << false << 0;
    QTest::newRow("no block acknowledged: copy kept") << true << 0;
    QTest::newRow("complete write: copy kept") << true << kBlockCount;
    // clang-format on
}

void TestBackups::writeBackupOnlyOnceTheRadioAnswers()
{
    QFETCH(bool, answers);
    QFETCH(int, blocksAcknowledged);
    QTemporaryDir dir;
    RadioScript script;
    if (!answers)
        script.reply.reset();
    script.blocksAcknowledged = blocksAcknowledged;
    ScriptedRadio radio(script);

    const WriteOutcome outcome = WriteThroughSession(radio, Marked(7), dir.path());
    QCOMPARE(outcome.backup.has_value(), answers);
    QVERIFY(!outcome.backup || *outcome.backup);
    if (!answers) {
        QVERIFY(!outcome.transfer && outcome.transfer.kind() == TransferFailure::NotResponding);
        QVERIFY(KeptIn(dir.path()).isEmpty());
        return;
    }
    QCOMPARE(outcome.ok(), blocksAcknowledged == kBlockCount);
    QVERIFY(outcome.ok() || outcome.transfer.kind() == TransferFailure::Broken);
    // On disk when the write has ended, however it ended.
    const QList<Kept> kept = KeptIn(dir.path());
    QCOMPARE(kept.size(), 1);
    QVERIFY(kept[0].image == Marked(7));
    QCOMPARE(dir.filePath(kept[0].name), outcome.backup->value());
}

void TestBackups::aReadSurvivesManyFailedWrites()
{
    // One read, then 150 writes that fail in every way a radio fails (silent,
    // refusing the command, stopping at a block), some with the same image as
    // the attempt before, then one write that succeeds.
    QTemporaryDir dir;
    const MemoryImage radioImage = Marked(0xEE);
    {
        RadioScript script;
        script.image = radioImage;
        ScriptedRadio radio(script);
        TransferObserver none;
        const TransferResult<MemoryImage> received = ReadRadio(radio, none);
        QVERIFY(received);
        QVERIFY(KeepBackup(received.value(), BackupDirection::Read, kBackupsPerKind, dir.path()));
    }

    QList<MemoryImage> expectedWrites;  // what the rules should keep, in order
    const auto writeOnce = [&](const MemoryImage &image, const RadioScript &script) {
        ScriptedRadio radio(script);
        const WriteOutcome outcome = WriteThroughSession(radio, image, dir.path());
        if (outcome.backup && (expectedWrites.isEmpty() || !(expectedWrites.last() == image)))
            expectedWrites << image;
        return outcome.ok();
    };
    for (int attempt = 0; attempt < 150; ++attempt) {
        RadioScript script;
        if (attempt % 10 == 3)
            script.reply.reset();  // silent
        else if (attempt % 10 == 7)
            script.reply = 0x15;  // answers, but not with the acknowledge
        else
            script.blocksAcknowledged = attempt % kBlockCount;  // stops at a block
        // Every tenth attempt retries the image of the attempt before.
        const MemoryImage image = Marked(uint8_t(attempt % 10 == 5 ? attempt - 1 : attempt));
        QVERIFY(!writeOnce(image, script));
    }
    QVERIFY(writeOnce(Marked(0xF0), RadioScript()));

    const QList<Kept> kept = KeptIn(dir.path());
    QCOMPARE(ImagesOfKind(kept, QStringLiteral("read")), QList<MemoryImage>({radioImage}));
    const QList<MemoryImage> writes = ImagesOfKind(kept, QStringLiteral("write"));
    QVERIFY(expectedWrites.size() > kBackupsPerKind);  // so the limit was reached
    QCOMPARE(writes.size(), kBackupsPerKind);
    QCOMPARE(writes, expectedWrites.mid(expectedWrites.size() - kBackupsPerKind));
    QVERIFY(writes.last() == Marked(0xF0));
    for (int i = 1; i < kept.size(); ++i)
        QVERIFY2(!(kept[i].image == kept[i - 1].image), qPrintable(kept[i].name));
}

void TestBackups::aBlankRadiosBytesAreKeptAsTheyCame()
{
    // Bytes that set no band are no data file the program could open, but they
    // are kept all the same, under a name that says so, as a kind of their own.
    QTemporaryDir dir;
    QVERIFY(KeepBackup(Marked(1), BackupDirection::Read, 1, dir.path()));
    MemoryImage blank;
    blank.set(127, 0xFF);
    const Result<QString> keptBlank = KeepBackup(blank, BackupDirection::ReadUnusable, 1, dir.path());
    QVERIFY2(keptBlank, keptBlank ? "" : keptBlank.detail().c_str());
    const QString path = keptBlank.value();
    QVERIFY2(path.endsWith(QStringLiteral("_read-unusable.QTX")), qPrintable(path));
    QFile kept(path);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), qtx::test::ImageBytes(blank));
    // The limit of one per kind left the read beside it.
    QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*_read.QTX")}, QDir::Files).size(), 1);
}

void TestBackups::manyRadiosKeepCopiesInOneFolderAtOnce()
{
    // A fleet's radios keep their copies on threads of their own, in the
    // same millisecond more often than not: every copy must land under a name
    // of its own, none written over another.
    QTemporaryDir dir;
    constexpr int kRadios = 4;
    constexpr int kCopiesEach = 6;
    std::vector<std::unique_ptr<QThread>> threads;
    std::atomic<int> failed{0};
    for (int radio = 0; radio < kRadios; ++radio) {
        threads.emplace_back(QThread::create([&, radio] {
            for (int copy = 0; copy < kCopiesEach; ++copy) {
                const MemoryImage image = Marked(uint8_t(radio * kCopiesEach + copy));
                if (!KeepBackup(image, BackupDirection::Write, kBackupsPerKind, dir.path()))
                    ++failed;
            }
        }));
    }
    for (const auto &thread : threads)
        thread->start();
    for (const auto &thread : threads)
        QVERIFY(thread->wait(10000));

    QCOMPARE(failed.load(), 0);
    QSet<int> marks;
    for (const Kept &kept : KeptIn(dir.path()))
        marks.insert(kept.image.at(100));
    QCOMPARE(marks.size(), kRadios * kCopiesEach);
    QCOMPARE(KeptIn(dir.path()).size(), kRadios * kCopiesEach);
}

QTEST_GUILESS_MAIN(TestBackups)
#include "tst_backups.moc"
