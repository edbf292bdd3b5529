#include "image/text_lines.h"

#include <algorithm>

namespace qtx {

std::vector<std::string> TextLines(std::string text)
{
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0)
        text.erase(0, 3);
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

std::string CsvField(const std::string &text)
{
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
    const auto refuse = [&out](CsvQuoting why) {
        out.quoting = why;
        out.badField = out.fields.size() + 1;
        out.fields.clear();
        return out;
    };
    std::size_t i = 0;
    for (;;) {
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
            if (i < line.size() && line[i] != separator)
                return refuse(CsvQuoting::TextAfterQuote);
        } else {
            const std::size_t end = std::min(line.find(separator, i), line.size());
            field = line.substr(i, end - i);
            while (!field.empty() && isBlank(field.back()))
                field.pop_back();
            if (field.find('"') != std::string::npos)
                return refuse(CsvQuoting::QuoteInPlainField);
            i = end;
        }
        out.fields.push_back(std::move(field));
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
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string Lowered(std::string text)
{
    for (char &c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

}  // namespace qtx
