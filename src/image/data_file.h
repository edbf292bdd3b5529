#pragma once

#include "memory_image.h"
#include "result.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

namespace qtx {

// Why a data file could not be read or written; the window picks its message
// by it ("Wrong File Type!"), the failure's detail says it in plain words.
enum class DataFileError { Missing, NotAFile, WrongSize, Unusable, CannotRead, CannotWrite };

template <typename T = void>
using DataFileResult = Result<T, DataFileError>;

// A data file is exactly the 128 image bytes in a regular file. Reads `path`
// (a symbolic link is followed). Anything that is not a regular file (a folder,
// a named pipe, a device) is refused before it is opened, a file of any other
// length and an unusable image (divider 0) after.
DataFileResult<MemoryImage> ReadDataFile(const std::string &path);

// The same reading and the same refusals, but for the image's use: the bytes
// of an unusable image (a copy kept from a blank radio) are handed back, to be
// looked at, never to be edited or sent.
DataFileResult<MemoryImage> ReadDataFileBytes(const std::string &path);

// Writes the 128 bytes with WriteFileAtomically, holding the file's
// DataFileLock for the write; a failure is CannotWrite.
DataFileResult<> WriteDataFile(const std::string &path, const MemoryImage &image);

// One writer at a time: an advisory lock (flock) on the file a path names, links
// followed, held for as long as this lives. Taking it waits for the writer
// that holds it. A save by rename puts a new file under the name, so the lock
// is taken again on whatever the name holds once the wait is over: a second
// writer always ends up on the file the first one left. A path that names no
// regular file, or one this process cannot open, gets no lock: there is
// nothing to hold, and the write that follows says what is wrong.
class DataFileLock
{
public:
    explicit DataFileLock(const std::string &path);
    ~DataFileLock();
    DataFileLock(DataFileLock &&other) noexcept;
    DataFileLock &operator=(DataFileLock &&other) noexcept;
    DataFileLock(const DataFileLock &) = delete;
    DataFileLock &operator=(const DataFileLock &) = delete;

    bool holds() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

// What a data file was when it was read, down to its bytes: a replacement
// is written only over the very same file.
struct DataFileStamp
{
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long modifiedSeconds = 0;
    long nanoseconds = 0;
    std::array<uint8_t, kImageSize> bytes{};
};

// One read, change and write of a data file by a command. The file's lock is
// held from the read to the write, so a second command on the same file waits
// for this one and then reads what it wrote; and the write checks that the
// file is still the one that was read, so a writer that takes no lock is not
// overwritten blindly either.
class DataFileChange
{
public:
    // Takes the lock and reads the image, with ReadDataFile's refusals.
    static DataFileResult<DataFileChange> Begin(const std::string &path);

    const std::string &path() const { return m_path; }
    const MemoryImage &image() const { return m_image; }

    // Writes `image` as WriteDataFile does, when the file is still the one
    // read (device, inode, size, modification time and bytes); otherwise
    // nothing is written and the failure says the file changed.
    DataFileResult<> commit(const MemoryImage &image) const;

private:
    DataFileChange(std::string path, DataFileLock lock) : m_path(std::move(path)), m_lock(std::move(lock)) {}

    std::string m_path;
    DataFileLock m_lock;
    DataFileStamp m_stamp;
    MemoryImage m_image;
};

// The refusal of a change whose file was replaced or rewritten meanwhile.
extern const char *const kFileChangedText;

// Replaces (or creates) `path` with `size` bytes from `data` without ever leaving
// it half written:
// - a symbolic link is followed and its target replaced, the link stays; but a
//   link in a folder that is sticky and writable by everyone (/tmp) is followed
//   only when MayFollowLink says so, at every hop, and is refused otherwise,
//   naming the link; the file itself is never opened through a link;
// - the new bytes go to a temporary file in the target's own folder, flushed to
//   disk and renamed over the target, which keeps its permissions and, where
//   the process may set them, its owner and group;
// - a target with more than one name (a hard link), whose owner this process
//   cannot give to a new file, or with extended attributes (an ACL, a user.
//   attribute), which a new file would not have, is written in place instead,
//   so every name, the owner and the attributes stay as they were; room for
//   the whole file is claimed first (the file-size limit, the disk), and a
//   write that still comes up short puts the old bytes back;
// - a read-only target (no write permission in its mode) or one the process may
//   not write, a folder or any other non-regular file is refused, as is a
//   read-only folder, with the reason;
// - temporary files of this program older than a day, left in the folder by
//   a save that was killed, are removed.
// On failure the old file is untouched, nothing is left behind and the
// failure says why.
Result<> WriteFileAtomically(const std::string &path, const void *data, std::size_t size);

// Whether WriteFileAtomically would take `path`, without writing anything:
// the same refusals with the same reasons, a foreign link included. A command that works for seconds
// before it writes (reading a radio) asks first.
Result<> CheckWritable(const std::string &path);

// Whether a symbolic link owned by `linkOwner` in a folder of `folderOwner` with
// `folderMode` may be followed by a process of effective user `follower`. In a
// folder that is sticky and writable by everyone anyone may put a link under
// the name another user is about to save to, pointing at that user's files;
// there only a link of the follower or of the folder's owner is followed, as
// the kernel's protected-symlinks rule has it. Root is no exception.
bool MayFollowLink(unsigned linkOwner, unsigned folderOwner, unsigned folderMode, unsigned follower);

// The text after the last dot of the last path component, empty when none.
std::string ExtensionOf(const std::string &path);

// What a path that is not a regular file is (its stat mode), for a message:
// "a folder", "a named pipe", "a device", "a socket".
std::string FileKindText(unsigned mode);

}  // namespace qtx
