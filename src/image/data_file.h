#pragma once

#include "memory_image.h"
#include "result.h"

#include <cstddef>
#include <string>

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

// Writes the 128 bytes with WriteFileAtomically; a failure is CannotWrite.
DataFileResult<> WriteDataFile(const std::string &path, const MemoryImage &image);

// Replaces (or creates) `path` with `size` bytes from `data` without ever leaving
// it half written:
// - a symbolic link is followed and its target replaced, the link stays;
// - the new bytes go to a temporary file in the target's own folder, flushed to
//   disk and renamed over the target, which keeps its permissions and, where
//   the process may set them, its owner and group;
// - a target with more than one name (a hard link), or whose owner this process
//   cannot give to a new file, is written in place instead, so every name and
//   the owner stay as they were;
// - a read-only target (no write permission in its mode) or one the process may
//   not write, a folder or any other non-regular file is refused, as is a
//   read-only folder, with the reason;
// - temporary files of this program older than a day, left in the folder by
//   a save that was killed, are removed.
// On failure the old file is untouched, nothing is left behind and the
// failure says why.
Result<> WriteFileAtomically(const std::string &path, const void *data, std::size_t size);

// Whether WriteFileAtomically would take `path`, without writing anything:
// the same refusals with the same reasons. A command that works for seconds
// before it writes (reading a radio) asks first.
Result<> CheckWritable(const std::string &path);

// The text after the last dot of the last path component, empty when none.
std::string ExtensionOf(const std::string &path);

// What a path that is not a regular file is (its stat mode), for a message:
// "a folder", "a named pipe", "a device", "a socket".
std::string FileKindText(unsigned mode);

}  // namespace qtx
