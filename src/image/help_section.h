#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// A text read line by line that can be rewound: the help file, or lines in a test.
class LineSource
{
public:
    virtual ~LineSource() = default;
    virtual void rewind() = 0;
    virtual bool atEnd() = 0;
    // The next line without its line ending (CR LF or LF).
    virtual std::string readLine() = 0;
};

// The lines of the first section whose heading line begins with `topic`
// ("~" + name, compared case-sensitively), up to the next line starting with "~".
// Rewinds the source first. Returns no lines when no heading matches.
std::vector<std::string> ReadHelpSection(LineSource &source, std::string_view topic);

// Lines held in memory.
class StringLineSource : public LineSource
{
public:
    explicit StringLineSource(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    void rewind() override { m_next = 0; }
    bool atEnd() override { return m_next >= m_lines.size(); }
    std::string readLine() override { return atEnd() ? std::string() : m_lines[m_next++]; }

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

// A help file opened once and kept open; each lookup rewinds it.
// Returns nullptr when the file cannot be opened.
std::unique_ptr<LineSource> OpenHelpFile(const std::string &path);

}  // namespace qtx
