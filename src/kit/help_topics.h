#pragma once

#include <QString>

#include <array>
#include <cstddef>

namespace qtx {

// Every help topic the program sets. Each names the section of the help file
// the help window shows for it, so the help file needs a section for each.
enum class HelpTopic {
    About,
    FileName,
    Cor,
    Band,
    ScanSpeed,
    ToneTime,
    DcsTime,
    LoadFile,
    SaveFile,
    Enable,
    ChannelData,
    SquelchType,
    SquelchCode,
    CheckCable,
    ComPort,
    ProgramMany,
};

struct HelpTopicRow
{
    HelpTopic topic;
    const char *text;  // as AppState::helpTopic holds it: "~" and the section's heading
};

// In the order of HelpTopic.
constexpr std::array<HelpTopicRow, 16> kHelpTopics{{
    {HelpTopic::About, "~ABOUT"},
    {HelpTopic::FileName, "~FILE NAME"},
    {HelpTopic::Cor, "~COR"},
    {HelpTopic::Band, "~BAND"},
    {HelpTopic::ScanSpeed, "~SCAN SPEED"},
    {HelpTopic::ToneTime, "~TONE TIME"},
    {HelpTopic::DcsTime, "~DCS TIME"},
    {HelpTopic::LoadFile, "~LOAD FILE"},
    {HelpTopic::SaveFile, "~SAVE FILE"},
    {HelpTopic::Enable, "~ENABLE"},
    {HelpTopic::ChannelData, "~CHANNEL DATA"},
    {HelpTopic::SquelchType, "~SQUELCH TYPE"},
    {HelpTopic::SquelchCode, "~SQUELCH CODE"},
    {HelpTopic::CheckCable, "~CHECK CABLE"},
    {HelpTopic::ComPort, "~COM PORT"},
    {HelpTopic::ProgramMany, "~PROGRAM MANY RADIOS"},
}};

constexpr bool HelpTopicsInOrder()
{
    for (std::size_t i = 0; i < kHelpTopics.size(); ++i) {
        if (static_cast<std::size_t>(kHelpTopics[i].topic) != i)
            return false;
    }
    return true;
}
static_assert(HelpTopicsInOrder(), "kHelpTopics must list the topics in the order of HelpTopic");

// The text of `topic`, as AppState::helpTopic holds it ("~SCAN SPEED").
inline QString HelpTopicText(HelpTopic topic)
{
    return QString::fromLatin1(kHelpTopics[static_cast<std::size_t>(topic)].text);
}

}  // namespace qtx
