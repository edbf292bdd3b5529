#pragma once

#include <string>
#include <vector>

namespace qtx {

// A text file's lines without their ends (LF or CR LF), first line first, and
// without the UTF-8 byte-order mark spreadsheets like to put at the start.
std::vector<std::string> TextLines(std::string text);

// One field of a comma-separated line as spreadsheets read it back: quoted
// (inner quotes doubled) when it holds a comma, quote or line end, or starts
// or ends with a blank; as it is otherwise.
std::string CsvField(const std::string &text);

}  // namespace qtx
