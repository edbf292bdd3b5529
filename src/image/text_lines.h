#pragma once

#include <string>
#include <vector>

namespace qtx {

// A text file's lines without their ends (LF or CR LF), first line first, and
// without the UTF-8 byte-order mark spreadsheets like to put at the start.
std::vector<std::string> TextLines(std::string text);

}  // namespace qtx
