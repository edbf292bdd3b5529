#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// A text read line by line that can be rewound: the help file, or lines a test holds.
class LineSource
{
public:
    virtual ~LineSource() = default;
    virtual void rewind() = 0;
    virtual bool atEnd() = 0;
    // At most `limit` bytes of the next line, without its line ending (CR LF
    // or LF); the rest of a longer line is skipped, never held in memory.
    virtual std::string readLine(std::size_t limit) = 0;
};

// A help section, and each line of one, is shown up to this many bytes and cut
// there with a note: a damaged or foreign help file must not swamp the window.
constexpr std::size_t kHelpSectionLimit = 64 * 1024;
constexpr std::size_t kHelpLineLimit = 64 * 1024;
constexpr const char *kHelpLineCutNote = "[The line above is cut: it is longer than 65536 characters.]";
constexpr const char *kHelpSectionCutNote = "[This topic is cut here: it is longer than 65536 characters.]";

// The lines of the first section whose heading line begins with `topic`
// ("~" + name, compared case-sensitively), up to the next line starting with "~".
// Rewinds the source first. Returns no lines when no heading matches. A line
// beyond kHelpLineLimit is cut, and the section stops once kHelpSectionLimit
// bytes are shown, each with its note as a line of its own.
std::vector<std::string> ReadHelpSection(LineSource &source, std::string_view topic);

// A help file opened once and kept open; each lookup rewinds it.
// Returns nullptr when the file cannot be opened.
std::unique_ptr<LineSource> OpenHelpFile(const std::string &path);

}  // namespace qtx
