#pragma once

#include "channel_record.h"

#include <string>
#include <vector>

namespace qtx {

// One row of the channel editor between loading and OK. The window and the
// command-line tool both edit through it, so they write the same bytes.
struct ChannelRow
{
    bool enabled = false;
    std::string frequencyText;      // what the frequency box shows (FormatFrequency width 9)
    bool frequencyEdited = false;   // set once the user changes the box
    SquelchType type = SquelchType::Carrier;
    int codePosition = -1;          // 0-based position in the row's list; -1 = nothing selected
    ChannelRecord original;         // the record as loaded
};

// Decodes record `row` (0..15) of the image into a row.
ChannelRow LoadChannelRow(const MemoryImage &image, int row, const BandContext &band);

// The code list the row shows: {"----"} for Carrier, else SquelchCodeList(type).
std::vector<std::string> RowCodeList(const ChannelRow &row);

// A change of squelch type keeps the code position; Carrier gets its "----" entry,
// a tone position past the tone list becomes 0 ("67.0").
void ChangeSquelchType(ChannelRow &row, SquelchType to);

// The record OK writes for the row. Flags are rebuilt (bits 4..7 become 0), a
// Carrier row gets code 1. What the user did not touch is kept: an unedited
// frequency keeps its two bytes, a code with no list entry keeps its byte.
// An edited frequency that cannot be stored (see EncodeChannelFrequency) keeps
// the old bytes too; the editor refuses such text before OK.
ChannelRecord CommitChannelRow(const ChannelRow &row, const BandContext &band);

}  // namespace qtx
