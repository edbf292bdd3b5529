/*
 * Turns file bytes into lines and lines into fields. TextLines and SpreadsheetLines drop a leading
 * UTF-8 mark, SpreadsheetLines first decodes UTF-16 that carries a byte-order mark, and both hand
 * the text to SplitLines. SplitCsvLine breaks one line into fields, and CsvField quotes a value so
 * that splitting reads it back. Trimmed and Lowered are ASCII-only helpers, and failures come back
 * as an error text or a CsvQuoting value.
 */
#include "image/text_lines.h"

#include <algorithm>
#include <cstdint>

namespace qtx {

namespace {

constexpr const char *kUtf8Mark = "\xEF\xBB\xBF";

// `text`'s lines, each without its end: LF or CR LF, and a lone CR too when
// `loneCr` is set.
std::vector<std::string> SplitLines(const std::string &text, std::size_t start, bool loneCr)
{
    std::vector<std::string> lines;
    // The loop ends at the text's end, so a final line end adds no empty line: "a\nb\n" gives two
    // lines, and empty text gives none.
    while (start < text.size()) {
        std::size_t end = text.find_first_of(loneCr ? "\r\n" : "\n", start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        std::size_t next = end + 1;
        // With loneCr, find_first_of stops at the CR of a CR LF. Skipping the LF here keeps it
        // from ending an extra empty line.
        if (loneCr && end < text.size() && text[end] == '\r' && next < text.size() && text[next] == '\n')
            ++next;  // CR LF is one line end
        // Without loneCr only LF ends a line, so this drops the CR of a CR LF. A CR anywhere else
        // stays in the line.
        if (!loneCr && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = next;
    }
    return lines;
}

void AppendUtf8(std::string &out, uint32_t c)
{
    // The code point's range picks one to four bytes; U+00B7, for example, gives 0xC2 0xB7.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// UTF-16 after its two-byte mark, as UTF-8; false, with `error` set, when it
// is cut short or a surrogate stands without its pair.
bool DecodeUtf16(const std::string &bytes, bool bigEndian, std::string &text, std::string &error)
{
    if (bytes.size() % 2 != 0) {
        error = "UTF-16 text of an odd number of bytes (" + std::to_string(bytes.size()) + "): it is cut short";
        return false;
    }
    const auto unit = [&bytes, bigEndian](std::size_t at) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        const auto second = static_cast<unsigned char>(bytes[at + 1]);
        return static_cast<uint32_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    };
    // The loop starts at 2 to skip the byte-order mark, which the caller has already read for the
    // byte order.
    for (std::size_t at = 2; at < bytes.size(); at += 2) {
        uint32_t c = unit(at);
        if (c >= 0xD800 && c <= 0xDFFF) {
            // A high surrogate needs a low one in the next unit, and a lone low surrogate fails
            // the c <= 0xDBFF test.
            const bool paired = c <= 0xDBFF && at + 2 < bytes.size() && unit(at + 2) >= 0xDC00
                && unit(at + 2) <= 0xDFFF;
            if (!paired) {
                error = "UTF-16 text with a broken surrogate pair at byte " + std::to_string(at);
                return false;
            }
            // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        }
        AppendUtf8(text, c);
    }
    return true;
}

}  // namespace

std::vector<std::string> TextLines(std::string text)
{
    // On text shorter than three bytes the compare is nonzero, so splitting starts at 0.
    return SplitLines(text, text.compare(0, 3, kUtf8Mark) == 0 ? 3 : 0, false);
}

ListLines SpreadsheetLines(const std::string &bytes)
{
    ListLines out;
    // FF FE marks little-endian units and FE FF big-endian units.
    const bool little = bytes.compare(0, 2, "\xFF\xFE") == 0;
    const bool big = bytes.compare(0, 2, "\xFE\xFF") == 0;
    if (little || big) {
        std::string text;
        // On failure the lines stay empty and only `error` is set.
        if (DecodeUtf16(bytes, big, text, out.error))
            out.lines = SplitLines(text, 0, true);
        return out;
    }
    // A list starts with its header's letters: a zero byte among the first two
    // is UTF-16 whose byte order nothing tells.
    if ((!bytes.empty() && bytes[0] == '\0') || (bytes.size() > 1 && bytes[1] == '\0')) {
        out.error = "UTF-16 text without a byte-order mark: save it as UTF-8, or as Unicode text with its mark";
        return out;
    }
    out.lines = SplitLines(bytes, bytes.compare(0, 3, kUtf8Mark) == 0 ? 3 : 0, true);
    return out;
}

std::string CsvField(const std::string &text)
{
    // Leading or trailing blanks force quotes because SplitCsvLine drops them from plain fields;
    // a"b comes out as "a""b".
    const bool plain = text.find_first_of(",\"\r\n") == std::string::npos
        && (text.empty() || (text.front() != ' ' && text.back() != ' '));
    if (plain)
        return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

CsvLine SplitCsvLine(const std::string &line, char separator)
{
    // A tab that separates is no blank.
    const auto isBlank = [separator](char c) { return c == ' ' || (c == '\t' && separator != '\t'); };
    CsvLine out;
    // The 1-based badField is the field now being read, the ones already pushed plus one. The
    // fields already split are cleared, so a caller never gets part of a line.
    const auto refuse = [&out](CsvQuoting why) {
        out.quoting = why;
        out.badField = out.fields.size() + 1;
        out.fields.clear();
        return out;
    };
    std::size_t i = 0;
    for (;;) {
        // Blanks before a field are skipped for quoted and plain fields alike.
        while (i < line.size() && isBlank(line[i]))
            ++i;
        std::string field;
        if (i < line.size() && line[i] == '"') {
            ++i;
            bool closed = false;
            while (i < line.size()) {
                if (line[i] != '"') {
                    field += line[i++];
                } else if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else {
                    ++i;
                    closed = true;
                    break;
                }
            }
            if (!closed)
                return refuse(CsvQuoting::Unclosed);
            while (i < line.size() && isBlank(line[i]))
                ++i;
            // For example, "a" ,b passes, while "a"b is refused with badField 1.
            if (i < line.size() && line[i] != separator)
                return refuse(CsvQuoting::TextAfterQuote);
        } else {
            // When no separator follows, find gives npos and min makes the field run to the line's
            // end.
            const std::size_t end = std::min(line.find(separator, i), line.size());
            field = line.substr(i, end - i);
            while (!field.empty() && isBlank(field.back()))
                field.pop_back();
            if (field.find('"') != std::string::npos)
                return refuse(CsvQuoting::QuoteInPlainField);
            i = end;
        }
        out.fields.push_back(std::move(field));
        // A trailing separator yields a last empty field: "a," splits into "a" and "". An empty
        // line gives one empty field.
        if (i >= line.size())
            return out;
        ++i;  // the separator
    }
}

std::string Trimmed(const std::string &text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Because some character is not a blank, find_last_not_of cannot return npos here.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lowered(std::string text)
{
    // Bytes outside A..Z are untouched, so UTF-8 sequences stay whole.
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace qtx
