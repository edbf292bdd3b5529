#pragma once

#include "memory_image.h"

#include <string>
#include <vector>

namespace qtx {

// Two uppercase hex digits, high digit first: 0xA0 gives "A0".
std::string ByteToHex(uint8_t b);

// One dump row r (0..7): 16 hex pairs each followed by a blank, 16 character
// columns (33..127 as themselves, anything else as "."), then a blank: 65 chars.
std::string DumpRow(const MemoryImage &image, int row);

// The dump as the hex dump window and the command line show it: the eight
// rows, each on a line of its own (a line break between rows, none after the last).
std::string DumpLines(const MemoryImage &image);

constexpr const char *kDumpColumnHeader = " 0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F";
constexpr const char *kDumpRowHeader = "00 01 02 03 04 05 06 07 ";

}  // namespace qtx
