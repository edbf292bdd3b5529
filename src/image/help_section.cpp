/*
 * Looks up one topic's lines in a help file kept open, through a LineSource that tests can also
 * fill. ReadHelpSection rewinds, reads lines only as long as the topic until a heading matches,
 * then collects lines up to the next "~" line, while FileLineSource reads the file one byte at a
 * time.
 */
#include "image/help_section.h"

#include <filesystem>
#include <fstream>

namespace qtx {

namespace {

class FileLineSource : public LineSource
{
public:
    explicit FileLineSource(const std::string &path) : m_file(path, std::ios::binary) {}
    bool isOpen() const { return m_file.is_open(); }

    void rewind() override
    {
        // Clears the end and fail flags the last lookup's reads left behind, so the seek and the
        // reads after it work.
        m_file.clear();
        m_file.seekg(0);
    }

    bool atEnd() override { return m_file.peek() == std::ifstream::traits_type::eof(); }

    std::string readLine(std::size_t limit) override
    {
        std::string line;
        std::streambuf *buffer = m_file.rdbuf();
        // Set once a byte is dropped; the last kept byte is then mid-line, so a CR there is text
        // and stays.
        bool longer = false;
        for (;;) {
            const auto c = buffer->sbumpc();
            if (c == std::ifstream::traits_type::eof()) {
                m_file.setstate(std::ios::eofbit);
                break;
            }
            if (c == '\n')
                break;
            if (line.size() < limit)
                line.push_back(static_cast<char>(c));
            else
                longer = true;
        }
        // The help file is written with CR LF line ends.
        if (!longer && !line.empty() && line.back() == '\r')
            line.pop_back();
        return line;
    }

private:
    std::ifstream m_file;
};

}  // namespace

std::vector<std::string> ReadHelpSection(LineSource &source, std::string_view topic)
{
    std::vector<std::string> lines;
    source.rewind();
    for (;;) {
        if (source.atEnd())
            return lines;
        // Only the first characters count: "~COR" also finds a heading "~COR POLARITY".
        const std::string line = source.readLine(topic.size());
        // A shorter line such as "~CO" is not the topic; an empty topic matches the first line
        // read.
        if (line.size() == topic.size() && line == topic)
            break;
    }
    std::size_t shown = 0;
    while (!source.atEnd()) {
        // One byte beyond the limit tells a line that is too long.
        std::string line = source.readLine(kHelpLineLimit + 1);
        if (!line.empty() && line[0] == '~')
            break;
        // Tested before a line is added, so a section passes the limit by at most one line, and
        // the note comes only when more lines of the section follow.
        if (shown >= kHelpSectionLimit) {
            lines.emplace_back(kHelpSectionCutNote);
            break;
        }
        const bool cut = line.size() > kHelpLineLimit;
        if (cut)
            line.resize(kHelpLineLimit);
        shown += line.size() + 1;
        lines.push_back(std::move(line));
        if (cut)
            lines.emplace_back(kHelpLineCutNote);
    }
    return lines;
}

std::unique_ptr<LineSource> OpenHelpFile(const std::string &path)
{
    std::error_code error;
    // Follows links; a folder or a missing path gives nullptr here without throwing.
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    auto source = std::make_unique<FileLineSource>(path);
    if (!source->isOpen())
        return nullptr;
    return source;
}

}  // namespace qtx
