#include "image/data_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <optional>
#include <vector>

namespace qtx {

namespace {

// Temporary files of a save are named so; one left by a killed save is
// recognised by the name and removed once it is a day old.
constexpr const char kTempPrefix[] = ".qtx750-";
constexpr std::size_t kTempRandomLength = 6;  // mkstemp's XXXXXX
constexpr time_t kStaleTempSeconds = 24 * 60 * 60;
constexpr int kMaxLinkHops = 40;  // as the kernel allows

std::string FolderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string ErrorText(int error)
{
    return std::strerror(error);
}

bool WriteAll(int fd, const uint8_t *data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Where a path finally leads, links followed: the file's own name and, when
// something is there, its status (never a link's).
struct ResolvedPath
{
    std::string target;
    bool exists = false;
    struct stat info
    {
    };
};

// The file `path` finally names, following symbolic links one by one, so a
// link whose target does not exist yet still leads to where the file is to be
// created. Every link is looked at where it sits before it is followed: in a
// shared folder such as /tmp anyone may put a link under the name another user
// is about to save to. Fails when the links go round in a circle.
Result<ResolvedPath> ResolveLinks(const std::string &path)
{
    ResolvedPath resolved;
    std::string &target = resolved.target;
    target = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        if (::lstat(target.c_str(), &resolved.info) != 0) {
            if (errno != ENOENT)
                return Fail("cannot reach the file: " + ErrorText(errno));
            return resolved;
        }
        if (!S_ISLNK(resolved.info.st_mode)) {
            resolved.exists = true;
            return resolved;
        }
        const std::string folder = FolderOf(target);
        struct stat folderInfo;
        if (::stat(folder.c_str(), &folderInfo) != 0)
            return Fail("cannot reach the folder " + folder + ": " + ErrorText(errno));
        if (!MayFollowLink(resolved.info.st_uid, folderInfo.st_uid, folderInfo.st_mode, ::geteuid()))
            return Fail((hop == 0 ? std::string("it is") : "it leads to " + target + ",")
                        + " a symbolic link owned by another user in a shared folder (" + folder
                        + "), which is not followed");
        std::vector<char> buffer(static_cast<std::size_t>(std::max<off_t>(resolved.info.st_size, PATH_MAX)) + 1);
        const ssize_t length = ::readlink(target.c_str(), buffer.data(), buffer.size() - 1);
        if (length < 0)
            continue;  // gone meanwhile: the next look says what is there now
        const std::string link(buffer.data(), static_cast<std::size_t>(length));
        target = !link.empty() && link[0] == '/' ? link : folder + "/" + link;
    }
    return Fail("its symbolic links lead round in a circle");
}

// True when this process may hand a new file to the owner and group of `info`:
// always as the super-user, otherwise only when it is the owner and the group
// is its own or one it belongs to.
bool MayGiveOwnership(const struct stat &info)
{
    if (::geteuid() == 0)
        return true;
    if (info.st_uid != ::geteuid())
        return false;
    if (info.st_gid == ::getegid())
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, info.st_gid) != groups.begin() + got;
}

bool IsStaleTempName(const char *name)
{
    const std::size_t prefix = sizeof kTempPrefix - 1;
    return std::strncmp(name, kTempPrefix, prefix) == 0 && std::strlen(name) == prefix + kTempRandomLength;
}

// Removes this program's temporary files older than a day from `folder`: a
// save that was killed between creating and renaming its file leaves one.
// Only plain files of this process's user are touched; nothing is followed.
void RemoveStaleTemps(const std::string &folder)
{
    DIR *dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = std::time(nullptr);
    while (const dirent *entry = ::readdir(dir)) {
        if (!IsStaleTempName(entry->d_name))
            continue;
        const std::string path = folder + "/" + entry->d_name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        if (info.st_uid != ::geteuid() && ::geteuid() != 0)
            continue;
        if (now - info.st_mtime > kStaleTempSeconds)
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

// Whether a new file can be made in `folder`, and why not. The mode is looked
// at as well as the permission, as the super-user may write anywhere: a folder
// the user marked read-only is respected all the same.
Result<> FolderTakesNewFiles(const std::string &folder)
{
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return Fail("there is no folder " + folder);
    if ((info.st_mode & 0222) == 0)
        return Fail("the folder " + folder + " is read-only");
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (errno == EROFS)
            return Fail("the folder " + folder + " is on a read-only disk");
        return Fail("no permission to write in the folder " + folder);
    }
    return {};
}

// Whether `target` is still the file `stamp` was taken of. Asked with the
// file's lock held, so only a writer that takes no lock can have changed it.
bool IsStillFile(const std::string &target, const DataFileStamp &stamp)
{
    struct stat info;
    if (::lstat(target.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != stamp.device
        || info.st_ino != stamp.inode || info.st_size != stamp.size || info.st_mtim.tv_sec != stamp.modifiedSeconds
        || info.st_mtim.tv_nsec != stamp.nanoseconds)
        return false;
    // A writer that puts the time back is still caught by the bytes.
    const int fd = ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::array<uint8_t, kImageSize + 1> bytes{};
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return got == kImageSize && std::equal(stamp.bytes.begin(), stamp.bytes.end(), bytes.begin());
}

// Writes all of `data` from the start of the file; a write that takes
// nothing (a full disk) counts as a failure.
bool WriteAllAt(int fd, const uint8_t *data, std::size_t size)
{
    off_t at = 0;
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, at);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        data += written;
        at += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The first `size` bytes of `fd`, or fewer when the file is shorter; nullopt
// when they cannot be read.
std::optional<std::vector<uint8_t>> ReadHead(int fd, std::size_t size)
{
    std::vector<uint8_t> bytes(size);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::pread(fd, bytes.data() + got, size - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

// Claims room for `size` bytes before the first one is written: the file-size
// limit is looked at first (beyond it a write is cut short, or the process
// killed), then the disk is asked for the space. A file system that cannot
// claim space ahead says so; then the write itself is the test.
Result<> ClaimSpace(int fd, off_t size, off_t current)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
        && static_cast<rlim_t>(size) > limit.rlim_cur)
        return Fail("cannot write: " + ErrorText(EFBIG) + " (this process may write files of at most "
                    + std::to_string(limit.rlim_cur) + " bytes)");
    if (size <= current)
        return {};
    const int claim = ::posix_fallocate(fd, 0, size);
    if (claim != 0 && claim != EOPNOTSUPP && claim != EINVAL) {
        ::ftruncate(fd, current);  // whatever was claimed is given back
        return Fail("cannot write: " + ErrorText(claim));
    }
    return {};
}

// Writes over the existing file `target` in place: its name, links, owner,
// permissions and extended attributes (ACLs) all stay. It cannot be swapped
// for a new file, so it must never be left half written: room is claimed
// before the first byte changes, and a write that still comes up short puts
// the old bytes back. The file is opened without following a link, so one
// put in its place after the checks is not written through.
Result<> WriteInPlace(const std::string &target, const struct stat &expected, const DataFileStamp *read,
                      const void *data, std::size_t size)
{
    // Read as well, for the old bytes; a file this process may write but not
    // read is written without them.
    const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(target.c_str(), O_RDWR | flags);
    if (fd < 0 && errno == EACCES)
        fd = ::open(target.c_str(), O_WRONLY | flags);
    if (fd < 0)
        return Fail("cannot open the file: " + ErrorText(errno));
    struct stat info;
    std::string failure;
    if (::fstat(fd, &info) != 0 || info.st_dev != expected.st_dev || info.st_ino != expected.st_ino) {
        failure = "the file changed while it was being saved";
    } else if (read && !IsStillFile(target, *read)) {
        failure = kFileChangedText;
    } else if (const Result<> claimed = ClaimSpace(fd, static_cast<off_t>(size), info.st_size); !claimed) {
        failure = claimed.detail();
    } else {
        const std::optional<std::vector<uint8_t>> old =
            ReadHead(fd, std::min(size, static_cast<std::size_t>(info.st_size)));
        if (!WriteAllAt(fd, static_cast<const uint8_t *>(data), size)) {
            failure = "cannot write: " + ErrorText(errno);
            const bool restored = old && WriteAllAt(fd, old->data(), old->size()) && ::ftruncate(fd, info.st_size) == 0
                && ::fsync(fd) == 0;
            failure += restored ? "; the file is as it was" : "; the old bytes could not be put back";
        } else if (::ftruncate(fd, static_cast<off_t>(size)) != 0 || ::fsync(fd) != 0) {
            failure = "cannot write: " + ErrorText(errno);
        }
    }
    if (::close(fd) != 0 && failure.empty())
        failure = "cannot write: " + ErrorText(errno);
    if (!failure.empty())
        return Fail(failure);
    return {};
}

// Writes a temporary file beside `target` and renames it over `target`.
// `existing` is the replaced file's status, or nullptr for a new file.
Result<> WriteByRename(const std::string &target, const struct stat *existing, const DataFileStamp *read,
                       const void *data, std::size_t size)
{
    mode_t mode = 0;
    if (existing) {
        mode = existing->st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    const std::string folder = FolderOf(target);
    std::string temp = folder + "/" + kTempPrefix + std::string(kTempRandomLength, 'X');
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        const int error = errno;
        return Fail(error == EROFS ? "the folder " + folder + " is on a read-only disk"
                                   : "cannot create a file in " + folder + ": " + ErrorText(error));
    }
    bool ok = WriteAll(fd, static_cast<const uint8_t *>(data), size);
    std::string failure = ok ? std::string() : "cannot write: " + ErrorText(errno);
    // The owner before the permissions: a change of owner clears set-id bits.
    if (ok && existing) {
        struct stat made;
        const bool differs = ::fstat(fd, &made) != 0 || made.st_uid != existing->st_uid
            || made.st_gid != existing->st_gid;
        const uid_t owner = ::geteuid() == 0 ? existing->st_uid : static_cast<uid_t>(-1);
        if (differs && ::fchown(fd, owner, existing->st_gid) != 0) {
            ok = false;
            failure = "cannot keep the file's owner: " + ErrorText(errno);
        }
    }
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = false;
        failure = "cannot set permissions: " + ErrorText(errno);
    }
    // The bytes must be on disk before the rename makes them the file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        failure = "cannot write: " + ErrorText(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = "cannot write: " + ErrorText(errno);
    }
    // The last look before the old file is gone.
    if (ok && read && !IsStillFile(target, *read)) {
        ok = false;
        failure = kFileChangedText;
    }
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0) {
        ok = false;
        failure = "cannot replace the file: " + ErrorText(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        return Fail(failure);
    }
    // The rename itself is made lasting with the folder.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

// Where a write of `path` goes and how, or why it may not.
struct WritePlan
{
    std::string target;  // links followed
    bool exists = false;
    struct stat info
    {
    };
    bool inPlace = false;
};

// Whether the file carries extended attributes (an ACL is one): a new file
// put in its place would not have them.
bool HasExtendedAttributes(const std::string &target)
{
    return ::llistxattr(target.c_str(), nullptr, 0) > 0;
}

Result<WritePlan> PlanWrite(const std::string &path)
{
    const Result<ResolvedPath> resolved = ResolveLinks(path);
    if (!resolved)
        return resolved.failure();
    WritePlan plan;
    plan.target = resolved.value().target;
    plan.exists = resolved.value().exists;
    plan.info = resolved.value().info;

    if (plan.exists) {
        if (!S_ISREG(plan.info.st_mode))
            return Fail("it is " + FileKindText(plan.info.st_mode) + ", not a file that can be replaced");
        // The mode counts, not only the permission: the super-user may write
        // anything, but a file marked read-only is left alone all the same.
        if ((plan.info.st_mode & 0222) == 0)
            return Fail("the file is read-only");
        if (::faccessat(AT_FDCWD, plan.target.c_str(), W_OK, AT_EACCESS) != 0)
            return Fail(errno == EROFS ? "the file is on a read-only disk" : "no permission to write the file");
        // A new file would split a hard link, change the owner or lose the
        // extended attributes.
        plan.inPlace = plan.info.st_nlink > 1 || !MayGiveOwnership(plan.info) || HasExtendedAttributes(plan.target);
    }
    if (!plan.inPlace) {
        if (const Result<> takes = FolderTakesNewFiles(FolderOf(plan.target)); !takes)
            return takes.failure();
    }
    return plan;
}

// WriteFileAtomically, and when `read` is given, only over the file it was
// taken of.
Result<> WriteChecked(const std::string &path, const DataFileStamp *read, const void *data, std::size_t size)
{
    const Result<WritePlan> planned = PlanWrite(path);
    if (!planned)
        return planned.failure();
    const WritePlan &plan = planned.value();
    if (read && !plan.exists)
        return Fail(kFileChangedText);
    if (plan.inPlace)
        return WriteInPlace(plan.target, plan.info, read, data, size);
    RemoveStaleTemps(FolderOf(plan.target));
    return WriteByRename(plan.target, plan.exists ? &plan.info : nullptr, read, data, size);
}

DataFileResult<MemoryImage> ReadStamped(const std::string &path, DataFileStamp *stamp)
{
    // Looked at before it is opened: opening a named pipe would wait for a
    // writer, and reading a device might never end.
    struct stat info;
    if (::stat(path.c_str(), &info) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR)
            return Fail(DataFileError::Missing, "no such file");
        return Fail(DataFileError::CannotRead, "cannot be read: " + ErrorText(error));
    }
    if (!S_ISREG(info.st_mode))
        return Fail(DataFileError::NotAFile, FileKindText(info.st_mode) + ", not a data file");
    if (info.st_size != kImageSize)
        return Fail(DataFileError::WrongSize,
                    std::string(info.st_size < kImageSize ? "shorter" : "longer") + " than "
                        + std::to_string(kImageSize) + " bytes (" + std::to_string(info.st_size)
                        + "), not a QTX-750 data file");

    // Not blocking, in case something else was put in its place meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return Fail(DataFileError::CannotRead, "cannot be read: " + ErrorText(errno));
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return Fail(DataFileError::NotAFile, "not a regular file, not a data file");
    }
    if (stamp) {
        stamp->device = info.st_dev;
        stamp->inode = info.st_ino;
        stamp->size = info.st_size;
        stamp->modifiedSeconds = info.st_mtim.tv_sec;
        stamp->nanoseconds = info.st_mtim.tv_nsec;
    }
    // One byte more than an image, to see a file that grew meanwhile.
    std::array<uint8_t, kImageSize + 1> bytes{};
    std::size_t got = 0;
    int error = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error)
        return Fail(DataFileError::CannotRead, "cannot be read: " + ErrorText(error));
    if (got != kImageSize)
        return Fail(DataFileError::WrongSize, "changed its length while it was read");

    MemoryImage image;
    std::array<uint8_t, kImageSize> imageBytes{};
    std::copy_n(bytes.begin(), kImageSize, imageBytes.begin());
    image.assign(imageBytes);
    if (stamp)
        stamp->bytes = imageBytes;
    return image;
}

DataFileResult<MemoryImage> UsableOnly(DataFileResult<MemoryImage> read)
{
    if (read && !IsUsableImage(read.value()))
        return Fail(DataFileError::Unusable, "the reference divider (bytes 2 and 3) is 0, the image cannot be used");
    return read;
}

}  // namespace

bool MayFollowLink(unsigned linkOwner, unsigned folderOwner, unsigned folderMode, unsigned follower)
{
    const bool shared = (folderMode & S_ISVTX) != 0 && (folderMode & S_IWOTH) != 0;
    return !shared || linkOwner == follower || linkOwner == folderOwner;
}

const char *const kFileChangedText = "the file changed while this command ran; nothing was written";

DataFileResult<MemoryImage> ReadDataFileBytes(const std::string &path)
{
    return ReadStamped(path, nullptr);
}

DataFileResult<MemoryImage> ReadDataFile(const std::string &path)
{
    return UsableOnly(ReadDataFileBytes(path));
}

Result<> CheckWritable(const std::string &path)
{
    const Result<WritePlan> plan = PlanWrite(path);
    if (!plan)
        return plan.failure();
    return {};
}

Result<> WriteFileAtomically(const std::string &path, const void *data, std::size_t size)
{
    return WriteChecked(path, nullptr, data, size);
}

DataFileResult<> WriteDataFile(const std::string &path, const MemoryImage &image)
{
    const DataFileLock lock(path);
    const auto &bytes = image.bytes();
    if (const Result<> written = WriteChecked(path, nullptr, bytes.data(), bytes.size()); !written)
        return Fail(DataFileError::CannotWrite, written.detail());
    return {};
}

DataFileLock::DataFileLock(const std::string &path)
{
    // A handful of rounds is plenty: each one means another writer finished
    // a save in the meantime.
    for (int round = 0; round < 1000; ++round) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat held;
        if (::fstat(fd, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(fd);
            return;
        }
        int locked = -1;
        do {
            locked = ::flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
        struct stat named;
        if (locked == 0 && ::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev
            && named.st_ino == held.st_ino) {
            m_fd = fd;
            return;
        }
        ::close(fd);
        if (locked != 0)
            return;  // a file system without locks: the stamp check still guards the write
    }
}

DataFileLock::~DataFileLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

DataFileLock::DataFileLock(DataFileLock &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

DataFileLock &DataFileLock::operator=(DataFileLock &&other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DataFileResult<DataFileChange> DataFileChange::Begin(const std::string &path)
{
    DataFileChange change(path, DataFileLock(path));
    DataFileResult<MemoryImage> read = UsableOnly(ReadStamped(path, &change.m_stamp));
    if (!read)
        return read.failure();
    change.m_image = read.value();
    return change;
}

DataFileResult<> DataFileChange::commit(const MemoryImage &image) const
{
    const auto &bytes = image.bytes();
    if (const Result<> written = WriteChecked(m_path, &m_stamp, bytes.data(), bytes.size()); !written)
        return Fail(DataFileError::CannotWrite, written.detail());
    return {};
}

std::string ExtensionOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// What a path that is not a regular file is, for a message.
std::string FileKindText(unsigned mode)
{
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

}  // namespace qtx
