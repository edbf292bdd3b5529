// The data file loader and the safe write against every kind of file a user
// can point them at: links, read-only files and folders, other owners, pipes,
// devices, folders and files of the wrong length. A refused file never changes
// and the refusal says why.
#include "image/data_file.h"

#include "support/file_attributes.h"
#include "support/image_bytes.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <optional>

using namespace qtx;
using qtx::test::AclGrantingWrite;
using qtx::test::AttributeOf;
using qtx::test::FileBytes;
using qtx::test::ImageBytes;

namespace {

// An id that is not root's, for files of "another user".
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

MemoryImage ImageWithName(char first)
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    image.set(kNameFirstByte, uint8_t(first));
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, uint8_t(first + i));
    return image;
}

std::string Local(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

struct stat StatOf(const QString &path)
{
    struct stat info
    {
    };
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// What a channel list exported for a spreadsheet looks like.
QByteArray CsvText()
{
    QByteArray text = "Channel,Enabled,Frequency,Squelch,Code\n";
    for (int channel = 1; channel <= 16; ++channel)
        text += QByteArray::number(channel) + ",yes,160.61000,Carrier,----\n";
    return text;
}

bool IsRoot()
{
    return ::geteuid() == 0;
}

// Runs `body` in a child process acting as another user; its result is the
// child's exit status (0 for true).
template <typename Body>
bool AsOtherUser(Body body)
{
    const pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0)
            ::_exit(2);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

class TestDataFile : public QObject
{
    Q_OBJECT

private slots:
    void load_data();
    void load();
    void loadNeverWaitsOnAPipe();

    void save_data();
    void save();
    void saveKeepsAnotherUsersOwnership();
    void saveWithoutRightToGiveOwnershipWritesInPlace();
    void staleTemporaryFilesAreRemoved();
    void fileSizeLimitIsAMessage_data();
    void fileSizeLimitIsAMessage();
    void extendedAttributesSurviveASave_data();
    void extendedAttributesSurviveASave();

    void linkRule_data();
    void linkRule();
    void linkInASharedFolder_data();
    void linkInASharedFolder();

    void changeWritesOnlyOverTheFileItRead_data();
    void changeWritesOnlyOverTheFileItRead();
    void writerWaitsForAChangeInProgress();
};

// ---- Loading ----------------------------------------------------------------

enum class Kind { Bytes, Csv, SymlinkToGood, DanglingSymlink, Fifo, Device, Folder, Missing };

void TestDataFile::load_data()
{
    // clang-format off
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");

    const QByteArray good = ImageBytes(ImageWithName('A'));
    QByteArray dividerZero = good;
    dividerZero[2] = 0;
    dividerZero[3] = 0;
    // -1 stands for a file that loads.
    const auto row = [](const char *name, Kind kind, const QByteArray &content, std::optional<DataFileError> error,
                        const char *why) {
        QTest::newRow(name) << int(kind) << content << (error ? int(*error) : -1) << QString::fromLatin1(why);
    };
    row("exactly 128 bytes", Kind::Bytes, good, std::nullopt, "");
    row("empty", Kind::Bytes, {}, DataFileError::WrongSize, "shorter than 128 bytes (0)");
    row("127 bytes", Kind::Bytes, good.left(127), DataFileError::WrongSize, "shorter than 128 bytes (127)");
    row("129 bytes", Kind::Bytes, good + 'x', DataFileError::WrongSize, "longer than 128 bytes (129)");
    row("300 bytes", Kind::Bytes, good + QByteArray(172, 'x'), DataFileError::WrongSize, "longer than 128 bytes (300)");
    row("a CSV given as the data file", Kind::Csv, CsvText(), DataFileError::WrongSize, "longer than 128 bytes");
    row("divider 0", Kind::Bytes, dividerZero, DataFileError::Unusable, "reference divider");
    row("link to a data file", Kind::SymlinkToGood, good, std::nullopt, "");
    row("link to nothing", Kind::DanglingSymlink, {}, DataFileError::Missing, "no such file");
    row("named pipe", Kind::Fifo, {}, DataFileError::NotAFile, "a named pipe, not a data file");
    row("device", Kind::Device, {}, DataFileError::NotAFile, "a device, not a data file");
    row("folder", Kind::Folder, {}, DataFileError::NotAFile, "a folder, not a data file");
    row("missing", Kind::Missing, {}, DataFileError::Missing, "no such file");
    // clang-format on
}

void TestDataFile::load()
{
    QFETCH(int, kind);
    QFETCH(QByteArray, content);
    QFETCH(int, error);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QString path = dir.filePath("SITE.QTX");
    switch (Kind(kind)) {
    case Kind::Bytes:
    case Kind::Csv:
        QVERIFY(WriteFile(path, content));
        break;
    case Kind::SymlinkToGood:
        QVERIFY(WriteFile(dir.filePath("master.QTX"), content));
        QVERIFY(QFile::link("master.QTX", path));
        break;
    case Kind::DanglingSymlink:
        QVERIFY(QFile::link("gone.QTX", path));
        break;
    case Kind::Fifo:
        QCOMPARE(::mkfifo(Local(path).c_str(), 0644), 0);
        break;
    case Kind::Device:
        path = QStringLiteral("/dev/zero");  // read-only use: never written
        break;
    case Kind::Folder:
        QVERIFY(QDir(dir.path()).mkdir("SITE.QTX"));
        break;
    case Kind::Missing:
        break;
    }
    const struct stat before = StatOf(path);

    const DataFileResult<MemoryImage> read = ReadDataFile(Local(path));
    QCOMPARE(read ? -1 : int(read.kind()), error);
    if (read)
        QCOMPARE(ImageBytes(read.value()), content);
    else
        QVERIFY2(QString::fromStdString(read.detail()).contains(reason), read.detail().c_str());
    // Reading for the bytes alone refuses the same files, but hands back an
    // unusable image's bytes.
    const DataFileResult<MemoryImage> bytes = ReadDataFileBytes(Local(path));
    QCOMPARE(bytes ? -1 : int(bytes.kind()), error == int(DataFileError::Unusable) ? -1 : error);
    if (bytes)
        QCOMPARE(ImageBytes(bytes.value()), content);
    // Loading changes nothing on disk.
    const struct stat after = StatOf(path);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
    if (Kind(kind) == Kind::Bytes || Kind(kind) == Kind::Csv)
        QCOMPARE(FileBytes(path), content);
}

void TestDataFile::loadNeverWaitsOnAPipe()
{
    // A pipe with nobody writing into it: opening it for reading would wait
    // for ever, so the loader must refuse it from what it is, not by trying.
    QTemporaryDir dir;
    const QString path = dir.filePath("PIPE.QTX");
    QCOMPARE(::mkfifo(Local(path).c_str(), 0644), 0);
    QElapsedTimer clock;
    clock.start();
    const DataFileResult<MemoryImage> read = ReadDataFile(Local(path));
    QVERIFY(!read);
    QVERIFY(read.kind() == DataFileError::NotAFile);
    QVERIFY(clock.elapsed() < 5000);
}

// ---- Saving -----------------------------------------------------------------

enum class Target {
    NewFile,
    LongerFile,
    SymlinkToMaster,
    DanglingSymlink,
    SymlinkChain,
    SymlinkLoop,
    HardLink,
    ReadOnly,
    ReadOnlyFolder,
    ReadOnlyFolderNewFile,
    Fifo,
    Device,
    Folder,
    MissingFolder,
};

void TestDataFile::save_data()
{
    // clang-format off
    QTest::addColumn<int>("target");
    QTest::addColumn<QString>("refusal");  // empty: the save goes through
    const auto row = [](const char *name, Target target, const char *refusal) {
        QTest::newRow(name) << int(target) << QString::fromLatin1(refusal);
    };
    row("new file", Target::NewFile, "");
    row("longer file is cut to 128 bytes", Target::LongerFile, "");
    row("link to a shared master: the master is updated", Target::SymlinkToMaster, "");
    row("link to a file not yet there: the file is made", Target::DanglingSymlink, "");
    row("chain of relative links", Target::SymlinkChain, "");
    row("links in a circle", Target::SymlinkLoop, "circle");
    row("hard link: both names see the new bytes", Target::HardLink, "");
    row("read-only file", Target::ReadOnly, "the file is read-only");
    row("read-only folder", Target::ReadOnlyFolder, "is read-only");
    row("new file in a read-only folder", Target::ReadOnlyFolderNewFile, "is read-only");
    row("named pipe", Target::Fifo, "it is a named pipe");
    row("device", Target::Device, "it is a device");
    row("folder", Target::Folder, "it is a folder");
    row("missing folder", Target::MissingFolder, "there is no folder");
    // clang-format on
}

void TestDataFile::save()
{
    QFETCH(int, target);
    QFETCH(QString, refusal);

    QTemporaryDir dir;
    const QString folder = dir.filePath("data");
    QVERIFY(QDir().mkpath(folder));
    QString path = folder + "/SITE.QTX";
    // The file whose bytes the save must replace, and what it held before.
    QString written = path;
    const QByteArray old = ImageBytes(ImageWithName('O'));
    const MemoryImage image = ImageWithName('N');

    switch (Target(target)) {
    case Target::NewFile:
        break;
    case Target::LongerFile:
        QVERIFY(WriteFile(path, old + QByteArray(172, 'x')));
        break;
    case Target::SymlinkToMaster:
        QVERIFY(QDir().mkpath(dir.filePath("shared")));
        written = dir.filePath("shared/MASTER.QTX");
        QVERIFY(WriteFile(written, old));
        QVERIFY(QFile::link("../shared/MASTER.QTX", path));
        break;
    case Target::DanglingSymlink:
        written = folder + "/LATER.QTX";
        QVERIFY(QFile::link("LATER.QTX", path));
        break;
    case Target::SymlinkChain:
        written = folder + "/END.QTX";
        QVERIFY(WriteFile(written, old));
        QVERIFY(QFile::link("MIDDLE.QTX", path));
        QVERIFY(QFile::link("END.QTX", folder + "/MIDDLE.QTX"));
        break;
    case Target::SymlinkLoop:
        QVERIFY(QFile::link("OTHER.QTX", path));
        QVERIFY(QFile::link("SITE.QTX", folder + "/OTHER.QTX"));
        break;
    case Target::HardLink:
        written = folder + "/SECOND.QTX";
        QVERIFY(WriteFile(path, old));
        QCOMPARE(::link(Local(path).c_str(), Local(written).c_str()), 0);
        break;
    case Target::ReadOnly:
        QVERIFY(WriteFile(path, old));
        QCOMPARE(::chmod(Local(path).c_str(), 0444), 0);
        break;
    case Target::ReadOnlyFolder:
        QVERIFY(WriteFile(path, old));
        QCOMPARE(::chmod(Local(folder).c_str(), 0555), 0);
        break;
    case Target::ReadOnlyFolderNewFile:
        QCOMPARE(::chmod(Local(folder).c_str(), 0555), 0);
        break;
    case Target::Fifo:
        QCOMPARE(::mkfifo(Local(path).c_str(), 0644), 0);
        break;
    case Target::Device:
        // A device of our own making: the null device under another name, so a
        // save that went wrong could not touch the real one.
        if (!IsRoot())
            QSKIP("making a device node needs root");
        QCOMPARE(::mknod(Local(path).c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
        break;
    case Target::Folder:
        QVERIFY(QDir(folder).mkdir("SITE.QTX"));
        break;
    case Target::MissingFolder:
        path = dir.filePath("nowhere/SITE.QTX");
        written = path;
        break;
    }
    const struct stat pathBefore = StatOf(path);
    const struct stat writtenBefore = StatOf(written);
    const QStringList folderBefore = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    const DataFileResult<> result = WriteDataFile(Local(path), image);
    ::chmod(Local(folder).c_str(), 0755);  // so the temporary folder can go

    if (refusal.isEmpty()) {
        QVERIFY2(result, result ? "" : result.detail().c_str());
        QCOMPARE(FileBytes(written), ImageBytes(image));
        QCOMPARE(FileBytes(path), ImageBytes(image));
        const struct stat pathAfter = StatOf(path);
        // A link stays a link, pointing where it did.
        if (S_ISLNK(pathBefore.st_mode))
            QVERIFY(S_ISLNK(pathAfter.st_mode));
        if (Target(target) == Target::HardLink) {
            QCOMPARE(StatOf(path).st_ino, writtenBefore.st_ino);
            QCOMPARE(StatOf(written).st_ino, writtenBefore.st_ino);
            QCOMPARE(int(StatOf(written).st_nlink), 2);
        }
        // Nothing else is left in the folder: no temporary file.
        QStringList expected = folderBefore;
        if (!expected.contains("SITE.QTX"))
            expected << "SITE.QTX";
        if (Target(target) == Target::DanglingSymlink)
            expected << "LATER.QTX";
        expected.sort();
        QStringList now = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        now.sort();
        if (Target(target) != Target::MissingFolder)
            QCOMPARE(now, expected);
    } else {
        QVERIFY(!result);
        QVERIFY(result.kind() == DataFileError::CannotWrite);
        QVERIFY2(QString::fromStdString(result.detail()).contains(refusal), result.detail().c_str());
        // Whatever stood there stands there still, byte for byte.
        const struct stat pathAfter = StatOf(path);
        QCOMPARE(pathAfter.st_ino, pathBefore.st_ino);
        QCOMPARE(pathAfter.st_mode, pathBefore.st_mode);
        QCOMPARE(pathAfter.st_size, pathBefore.st_size);
        if (S_ISREG(pathBefore.st_mode))
            QCOMPARE(FileBytes(path), old);
        if (Target(target) != Target::MissingFolder)
            QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), folderBefore);
        else
            QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    }
}

void TestDataFile::saveKeepsAnotherUsersOwnership()
{
    // A file saved by the super-user (say, under sudo) stays its owner's, with
    // its own permissions; only root may hand a file to someone else.
    if (!IsRoot())
        QSKIP("giving a new file another user's ownership needs root");
    QTemporaryDir dir;
    const QString path = dir.filePath("SITE.QTX");
    QVERIFY(WriteFile(path, ImageBytes(ImageWithName('O'))));
    QCOMPARE(::chown(Local(path).c_str(), kOtherUser, kOtherGroup), 0);
    QCOMPARE(::chmod(Local(path).c_str(), 0640), 0);

    const DataFileResult<> result = WriteDataFile(Local(path), ImageWithName('N'));
    QVERIFY2(result, result ? "" : result.detail().c_str());
    const struct stat after = StatOf(path);
    QCOMPARE(after.st_uid, kOtherUser);
    QCOMPARE(after.st_gid, kOtherGroup);
    QCOMPARE(int(after.st_mode & 07777), 0640);
    QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('N')));
}

void TestDataFile::saveWithoutRightToGiveOwnershipWritesInPlace()
{
    // A user who may write a file but not give a new one its owner (a shared,
    // writable file of someone else) writes it in place: owner and name stay.
    if (!IsRoot())
        QSKIP("acting as another user needs root");
    QTemporaryDir dir;
    QCOMPARE(::chmod(Local(dir.path()).c_str(), 0777), 0);
    const QString path = dir.filePath("SHARED.QTX");
    QVERIFY(WriteFile(path, ImageBytes(ImageWithName('O'))));
    QCOMPARE(::chmod(Local(path).c_str(), 0666), 0);
    const struct stat before = StatOf(path);

    const std::string target = Local(path);
    QVERIFY(AsOtherUser([&] { return WriteDataFile(target, ImageWithName('N')).ok(); }));
    const struct stat after = StatOf(path);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(int(after.st_mode & 07777), 0666);
    QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('N')));

    // The same user may not write a file the mode keeps from them.
    QCOMPARE(::chmod(Local(path).c_str(), 0644), 0);
    QVERIFY(!AsOtherUser([&] { return WriteDataFile(target, ImageWithName('X')).ok(); }));
    QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('N')));
}

void TestDataFile::staleTemporaryFilesAreRemoved()
{
    QTemporaryDir dir;
    const QString stale = dir.filePath(".qtx750-AbC123");
    const QString fresh = dir.filePath(".qtx750-XyZ789");
    const QString foreign = dir.filePath(".qtx750-notours.txt");
    for (const QString &p : {stale, fresh, foreign})
        QVERIFY(WriteFile(p, "half a save"));
    const time_t twoDaysAgo = std::time(nullptr) - 2 * 24 * 60 * 60;
    const struct timeval old[2] = {{twoDaysAgo, 0}, {twoDaysAgo, 0}};
    QCOMPARE(::utimes(Local(stale).c_str(), old), 0);
    QCOMPARE(::utimes(Local(foreign).c_str(), old), 0);

    QVERIFY(WriteDataFile(Local(dir.filePath("SITE.QTX")), ImageWithName('N')));
    QVERIFY(!QFileInfo::exists(stale));
    // A save running now in another program may own the fresh one; the other
    // name is not one of ours.
    QVERIFY(QFileInfo::exists(fresh));
    QVERIFY(QFileInfo::exists(foreign));
}

void TestDataFile::fileSizeLimitIsAMessage_data()
{
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<int>("limit");
    QTest::newRow("by rename, 64 bytes") << false << 64;
    QTest::newRow("by rename, 100 bytes") << false << 100;
    // Written in place, a limit below the file's size used to let the first
    // bytes through and leave new bytes over old ones.
    QTest::newRow("in place, 64 bytes") << true << 64;
    QTest::newRow("in place, 100 bytes") << true << 100;
    QTest::newRow("in place, 127 bytes") << true << 127;
}

void TestDataFile::fileSizeLimitIsAMessage()
{
    // Under a file-size limit the write fails with a reason instead of the
    // process being killed (the programs ignore SIGXFSZ; so does this test),
    // and the file is byte for byte what it was.
    QFETCH(bool, hardLinked);
    QFETCH(int, limit);
    QTemporaryDir dir;
    const QString path = dir.filePath("SITE.QTX");
    QVERIFY(WriteFile(path, ImageBytes(ImageWithName('O'))));
    QStringList names{"SITE.QTX"};
    if (hardLinked) {
        QCOMPARE(::link(Local(path).c_str(), Local(dir.filePath("LINK.QTX")).c_str()), 0);
        names.prepend("LINK.QTX");
    }
    const struct stat before = StatOf(path);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = rlim_t(limit);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    const DataFileResult<> result = WriteDataFile(Local(path), ImageWithName('N'));
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    QVERIFY(!result);
    QVERIFY(result.kind() == DataFileError::CannotWrite);
    QVERIFY2(QString::fromStdString(result.detail()).contains(QString::fromLatin1(std::strerror(EFBIG))),
             result.detail().c_str());
    // In place, the limit is seen before the first byte is written.
    if (hardLinked)
        QVERIFY2(QString::fromStdString(result.detail()).contains(QString("at most %1 bytes").arg(limit)),
                 result.detail().c_str());
    QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('O')));
    QCOMPARE(StatOf(path).st_ino, before.st_ino);
    if (hardLinked)
        QCOMPARE(FileBytes(dir.filePath("LINK.QTX")), ImageBytes(ImageWithName('O')));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), names);
}

void TestDataFile::extendedAttributesSurviveASave_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("user attribute") << QByteArray("user.qtx750.site") << QByteArray("north ridge");
    QTest::newRow("access ACL letting another user write")
        << QByteArray(qtx::test::kAccessAclName) << AclGrantingWrite(kOtherUser);
}

void TestDataFile::extendedAttributesSurviveASave()
{
    // A new file put in place of the old one would have none of them, so a
    // file that has any is written in place.
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, value);
    QTemporaryDir dir;
    const QString path = dir.filePath("SITE.QTX");
    QVERIFY(WriteFile(path, ImageBytes(ImageWithName('O'))));
    if (!qtx::test::SetAttribute(path, name.constData(), value))
        QSKIP(qPrintable("this file system keeps no " + name + ": " + QString::fromLocal8Bit(std::strerror(errno))));
    const struct stat before = StatOf(path);

    const DataFileResult<> result = WriteDataFile(Local(path), ImageWithName('N'));
    QVERIFY2(result, result ? "" : result.detail().c_str());
    QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('N')));
    QCOMPARE(AttributeOf(path, name.constData()), value);
    const struct stat after = StatOf(path);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"SITE.QTX"});
}

// ---- Links in shared folders -------------------------------------------------

void TestDataFile::linkRule_data()
{
    // clang-format off
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("follower");
    QTest::addColumn<bool>("followed");
    const auto row = [](const char *name, uint linkOwner, uint folderOwner, uint folderMode, uint follower,
                        bool followed) {
        QTest::newRow(name) << linkOwner << folderOwner << folderMode << follower << followed;
    };
    const uint me = 1000, other = 2000, root = 0;
    const uint dir = S_IFDIR;
    row("own folder, another user's link", other, me, dir | 0755, me, true);
    row("writable by all, not sticky", other, root, dir | 0777, me, true);
    row("sticky, not writable by all", other, root, dir | 01775, me, true);
    row("shared folder, my own link", me, root, dir | 01777, me, true);
    row("shared folder, its owner's link", other, other, dir | 01777, me, true);
    row("shared folder, another user's link", other, root, dir | 01777, me, false);
    row("shared folder writable by others alone", other, root, dir | 01703, me, false);
    row("/tmp, a user's link, followed by root", me, root, dir | 01777, root, false);
    row("/tmp, root's link, followed by root", root, root, dir | 01777, root, true);
    row("/tmp, root's link, followed by a user", root, root, dir | 01777, me, true);
    // clang-format on
}

void TestDataFile::linkRule()
{
    QFETCH(uint, linkOwner);
    QFETCH(uint, folderOwner);
    QFETCH(uint, folderMode);
    QFETCH(uint, follower);
    QFETCH(bool, followed);
    QCOMPARE(MayFollowLink(linkOwner, folderOwner, folderMode, follower), followed);
}

void TestDataFile::linkInASharedFolder_data()
{
    QTest::addColumn<uint>("folderOwner");
    QTest::addColumn<uint>("folderMode");
    QTest::addColumn<uint>("linkOwner");
    QTest::addColumn<bool>("secondHop");  // reached through a link of our own first
    QTest::addColumn<bool>("followed");
    const uint root = 0, other = kOtherUser;
    QTest::newRow("another user's link") << root << 01777u << other << false << false;
    QTest::newRow("another user's link, second hop") << root << 01777u << other << true << false;
    QTest::newRow("own link") << root << 01777u << root << false << true;
    QTest::newRow("the folder owner's link") << other << 01777u << other << false << true;
    QTest::newRow("another user's link, folder not sticky") << root << 0777u << other << false << true;
}

void TestDataFile::linkInASharedFolder()
{
    // Another user's link in /tmp-like folder pointing at the saver's notes:
    // followed, the save (under sudo, say) would overwrite them.
    QFETCH(uint, folderOwner);
    QFETCH(uint, folderMode);
    QFETCH(uint, linkOwner);
    QFETCH(bool, secondHop);
    QFETCH(bool, followed);
    if (!IsRoot())
        QSKIP("a link of another user needs root");
    QTemporaryDir dir;
    const QString shared = dir.filePath("shared");
    QVERIFY(QDir().mkpath(shared));
    const QString notes = dir.filePath("notes.QTX");
    QVERIFY(WriteFile(notes, ImageBytes(ImageWithName('O'))));
    const QString link = shared + "/SITE.QTX";
    QVERIFY(QFile::link(notes, link));
    QCOMPARE(::lchown(Local(link).c_str(), linkOwner, kOtherGroup), 0);
    QCOMPARE(::chown(Local(shared).c_str(), folderOwner, kOtherGroup), 0);
    QCOMPARE(::chmod(Local(shared).c_str(), folderMode), 0);
    QString path = link;
    if (secondHop) {
        path = dir.filePath("mine.QTX");
        QVERIFY(QFile::link(link, path));
    }
    const QStringList sharedBefore = QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);

    const Result<> checked = CheckWritable(Local(path));
    const DataFileResult<> result = WriteDataFile(Local(path), ImageWithName('N'));
    QCOMPARE(bool(checked), followed);
    QCOMPARE(bool(result), followed);
    QVERIFY(S_ISLNK(StatOf(link).st_mode));
    if (followed) {
        QCOMPARE(FileBytes(notes), ImageBytes(ImageWithName('N')));
        return;
    }
    const QString refusal = (secondHop ? "it leads to " + link + "," : QString("it is"))
        + " a symbolic link owned by another user in a shared folder (" + shared + "), which is not followed";
    QCOMPARE(QString::fromStdString(checked.detail()), refusal);
    QCOMPARE(QString::fromStdString(result.detail()), refusal);
    QCOMPARE(FileBytes(notes), ImageBytes(ImageWithName('O')));
    QCOMPARE(QFile::symLinkTarget(link), notes);
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), sharedBefore);
}

// ---- One writer at a time --------------------------------------------------

// What another program does to the file between a change's read and its write.
enum class Meddling { None, ReplacedBySameBytes, RewrittenInPlaceTimeKept, Touched, Removed };

void TestDataFile::changeWritesOnlyOverTheFileItRead_data()
{
    QTest::addColumn<Meddling>("meddling");
    QTest::addColumn<bool>("hardLinked");
    QTest::addColumn<bool>("written");
    for (const bool linked : {false, true}) {
        const char *path = linked ? ", in place" : ", by rename";
        auto row = [&](const char *name, Meddling meddling, bool written) {
            QTest::addRow("%s%s", name, path) << meddling << linked << written;
        };
        row("untouched", Meddling::None, true);
        // The same bytes under a new inode: another save happened meanwhile.
        row("replaced by the same bytes", Meddling::ReplacedBySameBytes, false);
        // Only the bytes tell: size, inode and time are all as they were.
        row("rewritten, time put back", Meddling::RewrittenInPlaceTimeKept, false);
        row("touched", Meddling::Touched, false);
        if (!linked)
            row("removed", Meddling::Removed, false);
    }
}

void TestDataFile::changeWritesOnlyOverTheFileItRead()
{
    QFETCH(Meddling, meddling);
    QFETCH(bool, hardLinked);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString path = dir.filePath("SITE.QTX");
    QVERIFY(WriteFile(path, ImageBytes(ImageWithName('O'))));
    if (hardLinked)
        QCOMPARE(::link(Local(path).c_str(), Local(dir.filePath("LINK.QTX")).c_str()), 0);

    DataFileResult<DataFileChange> begun = DataFileChange::Begin(Local(path));
    QVERIFY2(begun, begun ? "" : begun.detail().c_str());
    const DataFileChange change = std::move(begun).value();
    QCOMPARE(ImageBytes(change.image()), ImageBytes(ImageWithName('O')));

    const struct stat before = StatOf(path);
    QByteArray left = ImageBytes(ImageWithName('O'));  // what the meddling leaves
    switch (meddling) {
    case Meddling::None:
        break;
    case Meddling::ReplacedBySameBytes:
        QVERIFY(WriteFile(dir.filePath("other"), left));
        QCOMPARE(::rename(Local(dir.filePath("other")).c_str(), Local(path).c_str()), 0);
        break;
    case Meddling::RewrittenInPlaceTimeKept: {
        left = ImageBytes(ImageWithName('X'));
        QVERIFY(WriteFile(path, left));
        const struct timespec times[2] = {before.st_atim, before.st_mtim};
        QCOMPARE(::utimensat(AT_FDCWD, Local(path).c_str(), times, 0), 0);
        QCOMPARE(StatOf(path).st_mtim.tv_nsec, before.st_mtim.tv_nsec);
        break;
    }
    case Meddling::Touched: {
        const struct timespec later[2] = {{before.st_mtim.tv_sec + 5, 0}, {before.st_mtim.tv_sec + 5, 0}};
        QCOMPARE(::utimensat(AT_FDCWD, Local(path).c_str(), later, 0), 0);
        break;
    }
    case Meddling::Removed:
        QVERIFY(QFile::remove(path));
        left.clear();
        break;
    }

    const DataFileResult<> result = change.commit(ImageWithName('N'));
    if (written) {
        QVERIFY2(result, result ? "" : result.detail().c_str());
        QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('N')));
    } else {
        QVERIFY(!result);
        QCOMPARE(result.detail(), std::string("the file changed while this command ran; nothing was written"));
        QCOMPARE(FileBytes(path), left);
        QCOMPARE(QFileInfo::exists(path), meddling != Meddling::Removed);
    }
    if (hardLinked)
        QCOMPARE(FileBytes(dir.filePath("LINK.QTX")), FileBytes(path));
    // No temporary file is left behind either way.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).filter(".qtx750-"), QStringList{});
}

// A save by another process waits while a change holds the file, and then
// writes over what the change left, not over the file the change replaced.
void TestDataFile::writerWaitsForAChangeInProgress()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("SITE.QTX");
    QVERIFY(WriteFile(path, ImageBytes(ImageWithName('O'))));
    // The other writer is made before the change begins: a child made later
    // would hold a copy of the change's lock for as long as it runs. It
    // starts when told, then reads, changes byte 100 and writes back.
    int go[2];
    QCOMPARE(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        char start = 0;
        if (::read(go[0], &start, 1) != 1)
            ::_exit(4);
        DataFileResult<DataFileChange> other = DataFileChange::Begin(Local(path));
        if (!other)
            ::_exit(3);
        MemoryImage image = other.value().image();
        image.set(100, 0xA5);
        ::_exit(other.value().commit(image) ? 0 : 1);
    }
    ::close(go[0]);
    DataFileResult<DataFileChange> begun = DataFileChange::Begin(Local(path));
    QVERIFY(begun);
    std::optional<DataFileChange> change(std::move(begun).value());
    QCOMPARE(::write(go[1], "g", 1), ssize_t(1));
    ::close(go[1]);
    // Long enough for an unlocked writer to have finished many times over.
    QTest::qWait(200);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, WNOHANG), 0);
    QCOMPARE(FileBytes(path), ImageBytes(ImageWithName('O')));

    QVERIFY(change->commit(ImageWithName('N')));
    change.reset();  // lets the other writer go on
    QCOMPARE(::waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    MemoryImage both = ImageWithName('N');
    both.set(100, 0xA5);
    QCOMPARE(FileBytes(path), ImageBytes(both));
}

QTEST_GUILESS_MAIN(TestDataFile)
#include "tst_data_file.moc"
