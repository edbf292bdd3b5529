#pragma once

#include "channel_record.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qtx {

// The radio reads the stored code byte as a position in these lists, so their
// order and length are part of the image format.
constexpr int kCtcssCount = 39;
constexpr int kDcsCount = 83;
extern const std::array<const char *, kCtcssCount> kCtcssTones;
extern const std::array<const char *, kDcsCount> kDcsCodes;

constexpr const char *kCarrierCode = "----";

// The list a row of the given type chooses from: CTCSS tones for type 1, DCS
// codes for any other type (the editor gives Carrier its own "----" list).
std::vector<std::string> SquelchCodeList(SquelchType type);

// The text of a record's code: "----" for Carrier, the list entry at code - 1,
// or "" when the code byte selects no entry (0 or past the list's end).
std::string SquelchCodeText(SquelchType type, uint8_t code);

// The 0-based position in the list of `type` of a code as people and spreadsheets
// write it: the list's own text, a DCS code without its leading zeros ("23" for
// "023"), a tone without its ".0" or with more zeros ("100", "100.00" for "100.0").
// -1 when the list has no such entry. Carrier takes only "----".
int FindCodePosition(SquelchType type, std::string_view text);

// Changing a row's squelch type keeps the code position: from Carrier or to a
// position past the tone list's end gives position 0. `position` is 0-based,
// -1 for no selection; returns the new 0-based position (-1 stays -1).
int CodePositionAfterTypeChange(SquelchType from, SquelchType to, int position);

}  // namespace qtx
