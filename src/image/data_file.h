#pragma once

#include "memory_image.h"

#include <cstddef>
#include <string>

namespace qtx {

enum class DataFileError { None, Missing, CannotRead, TooShort, Unusable, CannotWrite };

// A data file is exactly the 128 image bytes. Reads the first 128 bytes of `path`
// into `out` (only on success); a file shorter than 128 bytes or whose image is
// unusable (divider 0) is refused.
DataFileError ReadDataFile(const std::string &path, MemoryImage &out);

// Writes the 128 bytes through a temporary file in the same folder and an atomic
// rename, so a failed write never destroys the file it was replacing.
// On failure `reason` says why.
DataFileError WriteDataFile(const std::string &path, const MemoryImage &image, std::string *reason = nullptr);

// Replaces (or creates) `path` with `size` bytes from `data` the same way: a
// temporary file in the same folder, flushed to disk, then renamed over it. A
// replaced file keeps its permissions. On failure nothing is left behind, the
// old file is untouched, and `reason` says why.
bool WriteFileAtomically(const std::string &path, const void *data, std::size_t size, std::string *reason = nullptr);

// The text after the last dot of the last path component, empty when none.
std::string ExtensionOf(const std::string &path);

}  // namespace qtx
