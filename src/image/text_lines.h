#pragma once

#include <string>
#include <vector>

namespace qtx {

// A text file's lines without their ends (LF or CR LF), first line first, and
// without the UTF-8 byte-order mark spreadsheets like to put at the start.
std::vector<std::string> TextLines(std::string text);

// The lines of a list as spreadsheets save it, in UTF-8: "Unicode text" is
// UTF-16 (either byte order) with a byte-order mark, and older programs end
// lines with a lone CR. So UTF-16 with its mark is decoded first, and lines
// end at CR LF, LF or a lone CR; otherwise as TextLines. When the bytes cannot
// be read so (UTF-16 without its mark, cut short or with a broken surrogate
// pair), `error` says why and there are no lines.
struct ListLines
{
    std::vector<std::string> lines;
    std::string error;
};
ListLines SpreadsheetLines(const std::string &bytes);

// One field of a comma-separated line as spreadsheets read it back: quoted
// (inner quotes doubled) when it holds a comma, quote or line end, or starts
// or ends with a blank; as it is otherwise.
std::string CsvField(const std::string &text);

// What is wrong with the quoting of a CSV line, if anything.
enum class CsvQuoting {
    Good,
    Unclosed,          // a quoted field runs to the end of the line
    TextAfterQuote,    // "a"b: more than blanks between the closing quote and the separator
    QuoteInPlainField  // a"b: a quote in a field that does not start with one
};

// One line of a CSV file in fields, or where its quoting is broken.
struct CsvLine
{
    std::vector<std::string> fields;  // none when the quoting is broken
    CsvQuoting quoting = CsvQuoting::Good;
    std::size_t badField = 0;  // 1-based: the field the quoting breaks in
};

// Splits `line` at `separator` as spreadsheets write it: a field is plain, its
// blanks at both ends dropped, or in double quotes, kept as it is with "" for
// a quote and only blanks allowed after the closing quote. Anything else is
// refused whole: "/dev/ttyS0"x might mean either of two ports.
CsvLine SplitCsvLine(const std::string &line, char separator);

// `text` without the blanks and tabs at both ends.
std::string Trimmed(const std::string &text);

// `text` with the ASCII letters lowered and every other byte as it is.
std::string Lowered(std::string text);

}  // namespace qtx
