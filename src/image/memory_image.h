#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace qtx {

constexpr int kImageSize = 128;
constexpr int kChannelCount = 16;
constexpr int kFirstChannelByte = 16;
constexpr int kNameFirstByte = 8;
constexpr int kNameLength = 8;

// The radio's whole configuration: 128 bytes, index 0..127. Every access checks
// its index and throws std::out_of_range past the end; nothing wraps around.
class MemoryImage
{
public:
    MemoryImage() { m_bytes.fill(0); }

    uint8_t at(int index) const;
    void set(int index, uint8_t value);

    const std::array<uint8_t, kImageSize> &bytes() const { return m_bytes; }
    void assign(const std::array<uint8_t, kImageSize> &bytes) { m_bytes = bytes; }

    bool operator==(const MemoryImage &other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const MemoryImage &other) const { return !(*this == other); }

private:
    std::array<uint8_t, kImageSize> m_bytes;
};

// The band of the current image, as the channel editor converts with it.
// RefDivider is wide enough for any two bytes (0..65535).
struct BandContext
{
    int bandIndex = 0;
    int32_t refDivider = 2560;
    int ifOffset = 45;
    float bandLow = 150.0f;
    float bandHigh = 174.0f;

    bool operator==(const BandContext &o) const
    {
        return bandIndex == o.bandIndex && refDivider == o.refDivider && ifOffset == o.ifOffset && bandLow == o.bandLow
            && bandHigh == o.bandHigh;
    }
};

// One row of the band table; the index into kBands is the band index.
struct BandRow
{
    const char *listText;
    uint8_t bandCode;  // OR mask into byte 0 (bits 2..4)
    int divider;
    const char *stepLabel;
    int ifOffset;
    const char *ifLabel;
    float low;
    float high;
    uint8_t reset0;  // channel reset bytes (record bytes 0, 1)
    uint8_t reset1;
};

constexpr int kBandCount = 6;
constexpr std::array<BandRow, kBandCount> kBands{{
    {"VHF 150-174", 0x04, 2560, "Chan Step: 5kHz", 45, "IF Freq:+45 MHz", 150.0f, 174.0f, 0xA0, 0xA2},
    {"VHF 150-174 Offset", 0x04, 2048, "Chan Step: 6.25kHz", 45, "IF Freq:+45 MHz", 150.0f, 174.0f, 0x80, 0x82},
    {"UHF 405-425", 0x10, 1024, "Chan Step: 12.5kHz", 45, "IF Freq:+45 MHz", 405.0f, 425.0f, 0x8F, 0xF1},
    {"UHF 450-470", 0x00, 1024, "Chan Step: 12.5kHz", -45, "IF Freq:-45 MHz", 450.0f, 470.0f, 0x81, 0xE1},
    {"800  806-824", 0x18, 2048, "Chan Step: 6.25kHz", 45, "IF Freq:+45 MHz", 806.0f, 824.0f, 0x19, 0xE2},
    {"800  850-870", 0x08, 2048, "Chan Step: 6.25kHz", -45, "IF Freq:-45 MHz", 850.0f, 870.0f, 0xFD, 0xC2},
}};

// Fills the image with the start-up defaults and the band context with band 0.
void InitDefaultImage(MemoryImage &image, BandContext &band);

// The divider stored in bytes 2 and 3 (byte 2 high).
int32_t StoredDivider(const MemoryImage &image);

// An image whose divider is 0 cannot be converted (the step would be infinite):
// the program refuses it wherever a whole image comes in from outside.
bool IsUsableImage(const MemoryImage &image);

// Sets the band context from bytes 0, 2 and 3. Returns false, leaving the
// context untouched, when the image is unusable.
bool DeriveBandContext(const MemoryImage &image, BandContext &band);

// A confirmed band change: band context to row `index`, byte 0's band code,
// the divider, and bytes 0..1 of every channel record reset to the row's bytes.
void ApplyBand(int index, MemoryImage &image, BandContext &band);

// ---- System block fields ------------------------------------------------

constexpr int kCorBit = 0x02;

bool CorHigh(const MemoryImage &image);
void SetCorHigh(MemoryImage &image, bool high);

// The three timing lists: stored code = list position + offset.
struct TimingField
{
    const char *name;  // "scan_speed", "ctcss_dwell", "dcs_dwell"
    int byteIndex;
    int offset;  // stored code of list position 0
    int count;   // list entries, 10 ms apart
    int defaultCode;
};

constexpr std::array<TimingField, 3> kTimingFields{{
    {"scan_speed", 4, 2, 19, 5},
    {"ctcss_dwell", 5, 15, 21, 25},
    {"dcs_dwell", 6, 17, 19, 34},
}};

// The text of a stored timing code: code x 10 followed by "mS" (5 gives "50mS").
std::string TimingText(int code);

// The list position of a stored code; -1 (or another value outside 0..count-1)
// when the code has no entry.
int TimingPosition(const TimingField &field, uint8_t code);

// The 8 characters of bytes 8..15, each byte taken as one character.
std::string ImageName(const MemoryImage &image);

// Writes 8 characters (as given, already normalised) to bytes 8..15.
void SetImageName(MemoryImage &image, const std::string &name8);

// The name trimmed of blanks at both ends: the file name proposed on save.
std::string ProposedFileName(const MemoryImage &image);

}  // namespace qtx
