#pragma once

#include "memory_image.h"

#include <optional>
#include <string>
#include <string_view>

namespace qtx {

enum class SquelchType { Carrier = 0, Ctcss = 1, Dcs = 2, InvDcs = 3 };

constexpr std::array<const char *, 4> kSquelchTypeTexts{{"Carrier", "CTCSS", "DCS", "INV DCS"}};

// The four bytes of one channel, in record order.
struct ChannelRecord
{
    uint8_t wordHigh = 0;
    uint8_t wordLow = 0;
    uint8_t flags = 0;
    uint8_t code = 0;

    bool enabled() const { return flags & 0x01; }
    SquelchType squelchType() const;
    uint16_t word() const { return static_cast<uint16_t>(wordHigh << 8 | wordLow); }
    bool operator==(const ChannelRecord &o) const
    {
        return wordHigh == o.wordHigh && wordLow == o.wordLow && flags == o.flags && code == o.code;
    }
};

// Channel `row` 0..15 sits at image bytes 16 + 4 row .. 19 + 4 row.
ChannelRecord ReadChannel(const MemoryImage &image, int row);
void WriteChannel(MemoryImage &image, int row, const ChannelRecord &record);

// Squelch type from bits 1..3 of the flags: the highest set bit wins.
SquelchType SquelchTypeFromFlags(uint8_t flags);

// The flags byte the editor writes: enable bit plus 0x02, 0x06 or 0x0E; bits 4..7 are 0.
uint8_t FlagsFor(bool enabled, SquelchType type);

// Channel step in MHz: 12.8 / divider.
double ChannelStep(const BandContext &band);

// The lenient reading of a frequency text: blanks skipped anywhere, an optional
// leading sign, then digits with at most one point; anything else ends it.
double ReadNumber(std::string_view text);

// The stored channel word bytes of a frequency text. Cut down to the step below,
// in bands 4 and 5 kept to its low 16 bits. Empty when the divide value cannot be
// stored: negative, or above 65535 in bands 0..3 (never truncated into other bytes).
std::optional<std::array<uint8_t, 2>> EncodeChannelFrequency(std::string_view text, const BandContext &band);

// The frequency in MHz that a stored channel word stands for.
double DecodeChannelFrequency(uint8_t high, uint8_t low, const BandContext &band);

// A frequency written with at most 15 significant digits, no trailing zeros or
// point, no exponent (155.22500000000002 gives "155.225", 45 gives "45").
std::string FrequencyText(double mhz);

// The display form of a frequency text padded to `width` (the editor passes 9).
std::string FormatFrequency(std::string text, int width);

// FormatFrequency (width 9) of the decoded word's text, as it comes out also where it
// does not have the box's form (the word 0 in band 0 gives "0000000-45").
std::string DisplayFrequency(uint8_t high, uint8_t low, const BandContext &band);

// The one text of a stored channel word that the editor's box, the printed page and
// the command-line tool all show: DisplayFrequency where that has the box's form
// (three digits, a point, five digits), else the decoded frequency cut down into
// what the box can hold: below 0 MHz gives "000.00000", 1000 MHz and more "999.99999".
std::string ShownFrequency(uint16_t word, const BandContext &band);

// Whether ShownFrequency stands for the decoded frequency itself (to a millionth of
// a MHz). When it does not, the tool names the decoded value beside it.
bool ShownFrequencyIsExact(uint16_t word, const BandContext &band);

// The channel editor's check of a typed frequency when focus leaves the box.
struct FrequencyCheck
{
    std::string shownText;  // the text cut down to the step, always shown
    bool accepted = false;
    std::string message;  // the refusal text when not accepted
    uint16_t word = 0;    // the channel word of the shown text, when accepted
};

// "Data must be in the range of " + the band edges ("150-174").
std::string RangeMessage(const BandContext &band);

// Snaps the text down to the step and tests it against the band edges; also
// refuses a frequency whose divide value the two stored bytes cannot hold.
// The text is read leniently (ReadNumber): front ends keep out what is not typed
// in ASCII digits and one point.
FrequencyCheck CheckChannelFrequency(std::string_view text, const BandContext &band);

}  // namespace qtx
