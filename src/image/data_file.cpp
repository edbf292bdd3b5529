#include "image/data_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qtx {

namespace {

std::string folderOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void setReason(std::string *reason, const std::string &text)
{
    if (reason)
        *reason = text;
}

bool writeAll(int fd, const uint8_t *data, std::size_t size)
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

}  // namespace

DataFileError ReadDataFile(const std::string &path, MemoryImage &out)
{
    struct stat info;
    if (::stat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? DataFileError::Missing : DataFileError::CannotRead;
    if (S_ISDIR(info.st_mode))
        return DataFileError::CannotRead;

    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return DataFileError::CannotRead;
    std::array<uint8_t, kImageSize> bytes{};
    std::size_t got = 0;
    bool failed = false;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            failed = true;
            break;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (failed)
        return DataFileError::CannotRead;
    if (got < bytes.size())
        return DataFileError::TooShort;

    MemoryImage image;
    image.assign(bytes);
    if (!IsUsableImage(image))
        return DataFileError::Unusable;
    out = image;
    return DataFileError::None;
}

bool WriteFileAtomically(const std::string &path, const void *data, std::size_t size, std::string *reason)
{
    // A new file gets the usual permissions; a replaced one keeps its own.
    mode_t mode = 0;
    struct stat info;
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            setReason(reason, path + " is a folder");
            return false;
        }
        mode = info.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }

    std::string temp = folderOf(path) + "/.qtx750-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        setReason(reason, "cannot create a file in " + folderOf(path) + ": " + std::strerror(errno));
        return false;
    }
    bool ok = writeAll(fd, static_cast<const uint8_t *>(data), size);
    std::string failure = ok ? std::string() : std::string("cannot write: ") + std::strerror(errno);
    if (ok && ::fchmod(fd, mode) != 0) {
        ok = false;
        failure = std::string("cannot set permissions: ") + std::strerror(errno);
    }
    // The bytes must be on disk before the rename makes them the file.
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        failure = std::string("cannot write: ") + std::strerror(errno);
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        failure = std::string("cannot write: ") + std::strerror(errno);
    }
    if (ok && ::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        failure = "cannot replace " + path + ": " + std::strerror(errno);
    }
    if (!ok) {
        ::unlink(temp.c_str());
        setReason(reason, failure);
        return false;
    }
    return true;
}

DataFileError WriteDataFile(const std::string &path, const MemoryImage &image, std::string *reason)
{
    const auto &bytes = image.bytes();
    return WriteFileAtomically(path, bytes.data(), bytes.size(), reason) ? DataFileError::None
                                                                         : DataFileError::CannotWrite;
}

std::string ExtensionOf(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

}  // namespace qtx
