#pragma once

// The texts a channel and an image's fields show outside the editors, and the
// differences between two images in those words, so the tool's diff, its
// fleet audit and the fleet window name a change alike.
#include "image/channel_record.h"
#include "image/memory_image.h"

#include <string>
#include <vector>

namespace qtx {

// The record's four bytes as uppercase hex pairs separated by blanks ("A0 A2 01 01").
std::string RecordHex(const ChannelRecord &r);

// A JSON string literal; bytes outside printable ASCII become \u00XX.
std::string JsonString(const std::string &text);

// A JSON string literal of UTF-8 text: quotes, backslashes and control
// characters escaped, the rest as it is.
std::string JsonText(const std::string &utf8);

// The "50mS" text of timing field 0..2 (scan speed, CTCSS dwell, DCS dwell).
std::string TimingTextAt(const MemoryImage &image, int field);

// One channel as the channel editor shows it.
struct ChannelView
{
    int channel;  // 1..16
    bool enabled;
    std::string frequency;  // the frequency box text (ShownFrequency), as every front end shows it
    std::string squelch;    // "Carrier", "CTCSS", "DCS", "INV DCS"
    std::string code;       // the list entry, "----" for Carrier, "" when none
    std::string bytes;      // RecordHex of the record
    std::string display;    // DisplayFrequency: show --json's "frequency", kept for scripts
    std::string decoded;    // the decoded frequency in MHz to 9 decimals ("-45", "1068.99375")
    bool exact;             // the box text is the decoded frequency itself
};

ChannelView ViewOf(const MemoryImage &image, int row, const BandContext &band);

// For a channel whose box text is not its decoded frequency: "the stored word
// 00 00 decodes to -45 MHz"; empty otherwise.
std::string FrequencyNote(const ChannelView &view);

// One line per shown value and byte that differs from `a` to `b`, as diff
// prints them ("channel 3 frequency: "155.2250" -> "155.2375""): the system
// fields, then the bytes no field shows, then the channels. A difference in
// bits no field accounts for is named as bytes, so two different images never
// come out equal.
std::vector<std::string> DifferenceLines(const MemoryImage &a, const BandContext &bandA, const MemoryImage &b,
                                         const BandContext &bandB);

}  // namespace qtx
