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
        m_file.clear();
        m_file.seekg(0);
    }

    bool atEnd() override { return m_file.peek() == std::ifstream::traits_type::eof(); }

    std::string readLine() override
    {
        std::string line;
        std::getline(m_file, line);
        // The help file is written with CR LF line ends.
        if (!line.empty() && line.back() == '\r')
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
        const std::string line = source.readLine();
        // Only the first characters count: "~COR" also finds a heading "~COR POLARITY".
        if (line.size() >= topic.size() && line.compare(0, topic.size(), topic) == 0)
            break;
    }
    while (!source.atEnd()) {
        std::string line = source.readLine();
        if (!line.empty() && line[0] == '~')
            break;
        lines.push_back(std::move(line));
    }
    return lines;
}

std::unique_ptr<LineSource> OpenHelpFile(const std::string &path)
{
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error))
        return nullptr;
    auto source = std::make_unique<FileLineSource>(path);
    if (!source->isOpen())
        return nullptr;
    return source;
}

}  // namespace qtx
