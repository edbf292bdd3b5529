// Help file lines held in memory, for tests that need a help file.
#pragma once

#include "image/help_section.h"

#include <string>
#include <utility>
#include <vector>

namespace qtx::test {

class StringLineSource : public LineSource
{
public:
    explicit StringLineSource(std::vector<std::string> lines) : m_lines(std::move(lines)) {}
    void rewind() override { m_next = 0; }
    bool atEnd() override { return m_next >= m_lines.size(); }
    std::string readLine(std::size_t limit) override
    {
        return atEnd() ? std::string() : m_lines[m_next++].substr(0, limit);
    }

private:
    std::vector<std::string> m_lines;
    std::size_t m_next = 0;
};

}  // namespace qtx::test
