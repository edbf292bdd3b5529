#pragma once

#include "channel_record.h"

#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// One channel between loading and writing back: the record as loaded and the
// values the row holds now. The window, set-channel and import change a row only
// through the operations below, so the same edit gives the same bytes in each.
// A value is edited when it differs from the value loaded; retyping what is
// stored, or a text that snaps onto the stored word, edits nothing.
struct ChannelRow
{
    ChannelRecord stored;  // the record as loaded
    bool enabled = false;
    uint16_t word = 0;  // the channel word: the stored one until a typed frequency is accepted
    SquelchType type = SquelchType::Carrier;
    int codePosition = -1;  // 0-based position in the row's list; -1 = nothing selected
};

// Reads record `row` (0..15) of the image into a row.
ChannelRow LoadChannelRow(const MemoryImage &image, int row);

// The frequency text the row shows now (ShownFrequency of its word).
std::string RowFrequencyText(const ChannelRow &row, const BandContext &band);

// Where a frequency text comes from. Typed: the user wrote it (a box edited in
// the window, set-channel's --freq). Untouched: it stands for what the row
// shows and was not typed over (a box the user never edited, a list row as
// export wrote it, in any spelling a spreadsheet gives it).
enum class FrequencyEntry { Typed, Untouched };

// Takes a frequency text: cut down to the step and checked against the band
// (CheckChannelFrequency); when accepted the row holds its word. A typed text
// always passes the check: one that snaps onto the stored word edits nothing,
// but a stored word outside the band cannot be typed back. An untouched text
// that is, or cuts down to, what the row shows changes nothing and is accepted
// as it stands: a stored word outside the band, or one the box can show only
// cut down (below 0 or from 1000 MHz, another divider's digits), survives
// being left alone.
FrequencyCheck EnterFrequency(ChannelRow &row, std::string_view text, const BandContext &band,
                              FrequencyEntry entry = FrequencyEntry::Typed);

// The code list the row shows: {"----"} for Carrier, else SquelchCodeList(type).
std::vector<std::string> RowCodeList(const ChannelRow &row);

// A change of squelch type keeps the code position; Carrier gets its "----" entry,
// a tone position past the tone list becomes 0 ("67.0"), no selection stays none.
void ChangeSquelchType(ChannelRow &row, SquelchType to);

// Selects the entry at `position` of the row's list (-1 for none). Returns false,
// changing nothing, for a position outside the list.
bool SelectCode(ChannelRow &row, int position);

// Selects the entry of the row's list with this text, in any spelling that
// FindCodePosition takes ("23" for "023", "100" for "100.0"). Returns false,
// changing nothing, when the list has no such entry.
bool SelectCodeText(ChannelRow &row, std::string_view text);

// The code position the row had when loaded: 0 for Carrier, code byte - 1 where
// the list has that entry, else -1.
int LoadedCodePosition(const ChannelRecord &record);

// Whether the row's frequency, or any of its values, differs from what was loaded.
bool FrequencyEdited(const ChannelRow &row);
bool ChannelRowEdited(const ChannelRow &row);

// The record OK writes for the row: the word it holds, the flags rebuilt from
// the enable box and the type (bits 4..7 become 0), code byte 1 for Carrier, else
// the selected position + 1. No selection keeps a stored code byte that has no
// entry while the type and the code are untouched; after a type change that left
// nothing selected it writes 0.
ChannelRecord CommitChannelRow(const ChannelRow &row);

}  // namespace qtx
