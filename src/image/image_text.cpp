/*
 * Turns an image and its band into the texts shown outside the editors: JSON string literals,
 * record hex, ViewOf's per-channel view, and DifferenceLines, which compares two images field by
 * field. Two tables drive the diff, one for the system fields and one for a channel's four shown
 * values; each entry gives a text function and the bits it stands for, and only fields whose texts
 * differed mark their bits, so every leftover differing bit is printed as raw bytes.
 */
#include "image/image_text.h"

#include "image/hexdump.h"
#include "image/squelch_codes.h"

#include <cmath>
#include <cstdio>

namespace qtx {

namespace {

// Quotes text for JSON. Control characters become \u escapes; so does every
// byte above 0x7E when `bytesAsCodes` is set.
std::string JsonQuoted(const std::string &text, bool bytesAsCodes)
{
    std::string out = "\"";
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (b < 0x20 || b == 0x7F || (bytesAsCodes && b > 0x7F)) {
            // Six characters and the terminator fit in 8.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", b);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace

std::string RecordHex(const ChannelRecord &r)
{
    // Word high, word low, flags, code: 11 characters.
    return ByteToHex(r.wordHigh) + " " + ByteToHex(r.wordLow) + " " + ByteToHex(r.flags) + " " + ByteToHex(r.code);
}

// Name bytes come from files and radios: each byte is shown as its own
// character code rather than producing invalid UTF-8.
std::string JsonString(const std::string &text)
{
    return JsonQuoted(text, true);
}

std::string JsonText(const std::string &utf8)
{
    return JsonQuoted(utf8, false);
}

std::string TimingTextAt(const MemoryImage &image, int field)
{
    // The text of whatever code is stored, whether or not its list has an entry for it.
    return TimingText(image.at(kTimingFields[static_cast<std::size_t>(field)].byteIndex));
}

ChannelView ViewOf(const MemoryImage &image, int row, const BandContext &band)
{
    // `row` is 0-based; the view's channel number is row + 1.
    const ChannelRecord record = ReadChannel(image, row);
    const SquelchType type = record.squelchType();
    return ChannelView{
        row + 1, record.enabled(), ShownFrequency(record.word(), band),
        kSquelchTypeTexts[static_cast<std::size_t>(type)], SquelchCodeText(type, record.code), RecordHex(record),
        DisplayFrequency(record.wordHigh, record.wordLow, band),
        // To the millionth of a hertz: the double's noise below that is no information.
        FrequencyText(std::round(DecodeChannelFrequency(record.wordHigh, record.wordLow, band) * 1e9) / 1e9),
        ShownFrequencyIsExact(record.word(), band)};
}

std::string FrequencyNote(const ChannelView &view)
{
    if (view.exact)
        return {};
    // The first five characters of the hex are the two word bytes, e.g. "00 00".
    return "the stored word " + view.bytes.substr(0, 5) + " decodes to " + view.decoded + " MHz";
}

namespace {

// ---- diff ------------------------------------------------------------------

// One system field as diff names it, with the bits of bytes 0..15 it shows.
// A difference in bits that no printed line accounts for is printed as bytes,
// so diff never calls two different files equal.
struct SystemFieldDiff
{
    const char *name;
    std::string (*text)(const MemoryImage &, const BandContext &);
    // Shorter initialisers leave the remaining bytes 0: band's {0x1C} covers bits 2..4 of byte 0
    // only.
    std::array<uint8_t, 16> masks;
};

std::string NameText(const MemoryImage &image, const BandContext &)
{
    return JsonString(ImageName(image));
}

std::string BandText(const MemoryImage &, const BandContext &band)
{
    return std::to_string(band.bandIndex) + " " + JsonString(kBands[static_cast<std::size_t>(band.bandIndex)].listText);
}

std::string DividerText(const MemoryImage &, const BandContext &band)
{
    return std::to_string(band.refDivider);
}

std::string CorText(const MemoryImage &image, const BandContext &)
{
    return JsonString(CorHigh(image) ? "High" : "Low");
}

std::string ScanSpeedText(const MemoryImage &image, const BandContext &)
{
    return JsonString(TimingTextAt(image, 0));
}

std::string CtcssDwellText(const MemoryImage &image, const BandContext &)
{
    return JsonString(TimingTextAt(image, 1));
}

std::string DcsDwellText(const MemoryImage &image, const BandContext &)
{
    return JsonString(TimingTextAt(image, 2));
}

constexpr std::array<SystemFieldDiff, 7> kSystemFieldDiffs{{
    {"name", NameText, {0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"band", BandText, {0x1C}},
    {"divider", DividerText, {0, 0, 0xFF, 0xFF}},
    {"cor", CorText, {0x02}},
    {"scan_speed", ScanSpeedText, {0, 0, 0, 0, 0xFF}},
    {"ctcss_dwell", CtcssDwellText, {0, 0, 0, 0, 0, 0xFF}},
    {"dcs_dwell", DcsDwellText, {0, 0, 0, 0, 0, 0, 0xFF}},
}};

// The four shown values of a channel, with the record bits each stands for.
struct ChannelFieldDiff
{
    const char *name;
    std::string (*text)(const ChannelView &);
    std::array<uint8_t, 4> masks;
};

// Record bytes are word high, word low, flags, code: enabled is flag bit 0, the squelch type flag
// bits 1..3.
constexpr std::array<ChannelFieldDiff, 4> kChannelFieldDiffs{{
    {"enabled", [](const ChannelView &v) { return std::string(v.enabled ? "true" : "false"); }, {0, 0, 0x01, 0}},
    // Two words the box shows alike still differ by what they decode to.
    {"frequency",
     [](const ChannelView &v) {
         return JsonString(v.frequency) + (v.exact ? "" : " (decodes to " + v.decoded + " MHz)");
     },
     {0xFF, 0xFF, 0, 0}},
    {"squelch", [](const ChannelView &v) { return JsonString(v.squelch); }, {0, 0, 0x0E, 0}},
    {"code", [](const ChannelView &v) { return JsonString(v.code); }, {0, 0, 0, 0xFF}},
}};

std::string Change(const std::string &what, const std::string &from, const std::string &to)
{
    return what + ": " + from + " -> " + to;
}

}  // namespace

std::vector<std::string> DifferenceLines(const MemoryImage &a, const BandContext &bandA, const MemoryImage &b,
                                         const BandContext &bandB)
{
    std::vector<std::string> lines;
    std::array<uint8_t, 16> shown{};
    // Bits are marked only when a field's texts differ: byte 0 of 0x1C and of 0x04 both read as
    // VHF, so with equal dividers no band line is printed and byte 0 comes out as a byte line.
    for (const SystemFieldDiff &field : kSystemFieldDiffs) {
        const std::string from = field.text(a, bandA);
        const std::string to = field.text(b, bandB);
        if (from == to)
            continue;
        lines.push_back(Change(field.name, from, to));
        for (std::size_t i = 0; i < shown.size(); ++i)
            shown[i] |= field.masks[i];
    }

    for (int i = 0; i < kImageSize; ++i) {
        // Channel records (bytes 16..79) are left to the channel loop; bytes 80..127 have no
        // field, so any difference there is printed.
        if (i >= kFirstChannelByte && i < kFirstChannelByte + 4 * kChannelCount)
            continue;
        // ~ promotes to int; the cast keeps the low 8 bits, the bits no printed field covers.
        const uint8_t unshown = i < 16 ? static_cast<uint8_t>(~shown[static_cast<std::size_t>(i)]) : 0xFF;
        if ((a.at(i) ^ b.at(i)) & unshown)
            lines.push_back(Change("byte " + std::to_string(i), ByteToHex(a.at(i)), ByteToHex(b.at(i))));
    }

    for (int row = 0; row < kChannelCount; ++row) {
        const ChannelView va = ViewOf(a, row, bandA);
        const ChannelView vb = ViewOf(b, row, bandB);
        const std::string prefix = "channel " + std::to_string(row + 1) + " ";
        // The same rule per record: two words whose frequency texts come out identical print no
        // frequency line, so the bytes line names the change.
        std::array<uint8_t, 4> shownBits{};
        for (const ChannelFieldDiff &field : kChannelFieldDiffs) {
            const std::string from = field.text(va);
            const std::string to = field.text(vb);
            if (from == to)
                continue;
            lines.push_back(Change(prefix + field.name, from, to));
            for (std::size_t k = 0; k < shownBits.size(); ++k)
                shownBits[k] |= field.masks[k];
        }
        const int first = kFirstChannelByte + 4 * row;
        bool unshown = false;
        for (int k = 0; k < 4; ++k)
            unshown = unshown || ((a.at(first + k) ^ b.at(first + k)) & ~shownBits[static_cast<std::size_t>(k)]);
        // The whole record is printed, quoted, once per channel, however many of its bytes differ.
        if (unshown)
            lines.push_back(Change(prefix + "bytes", JsonString(va.bytes), JsonString(vb.bytes)));
    }
    return lines;
}

}  // namespace qtx
