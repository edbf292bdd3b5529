/*
 * Reads and writes the 128 bytes through bounds-checked at and set, and builds the band logic and
 * system fields on them. DeriveBandContext reads byte 0's band bits and the divider in bytes 2..3
 * into a band context, ApplyBand writes a band back, and InitDefaultImage fills both with band 0.
 */
#include "image/memory_image.h"

#include <stdexcept>

namespace qtx {

namespace {

void CheckIndex(int index)
{
    if (index < 0 || index >= kImageSize)
        throw std::out_of_range("memory image index " + std::to_string(index) + " outside 0..127");
}

}  // namespace

uint8_t MemoryImage::at(int index) const
{
    CheckIndex(index);
    return m_bytes[static_cast<std::size_t>(index)];
}

void MemoryImage::set(int index, uint8_t value)
{
    CheckIndex(index);
    m_bytes[static_cast<std::size_t>(index)] = value;
}

void InitDefaultImage(MemoryImage &image, BandContext &band)
{
    // Starts from all zeros, so bytes 80..127 and every byte not set below are 0.
    image = MemoryImage();
    for (int row = 0; row < kChannelCount; ++row) {
        const int first = kFirstChannelByte + 4 * row;
        image.set(first, 0xA0);
        image.set(first + 1, 0xA2);
        image.set(first + 2, 0x01);
        image.set(first + 3, 0x01);
    }
    // Byte 0 = 0x05 holds band 0's code 0x04 with COR low, bytes 2..3 give divider 2560, and bytes
    // 4..6 are the three timing fields' default codes.
    constexpr std::array<uint8_t, 8> systemBytes{{0x05, 0x10, 0x0A, 0x00, 0x05, 0x19, 0x22, 0x2D}};
    for (int i = 0; i < 8; ++i)
        image.set(i, systemBytes[static_cast<std::size_t>(i)]);

    const BandRow &row = kBands[0];
    band.bandIndex = 0;
    band.refDivider = row.divider;
    band.ifOffset = row.ifOffset;
    band.bandLow = row.low;
    band.bandHigh = row.high;

    SetImageName(image, "QTX750  ");
}

int32_t StoredDivider(const MemoryImage &image)
{
    return static_cast<int32_t>(image.at(2)) * 256 + image.at(3);
}

bool IsUsableImage(const MemoryImage &image)
{
    return StoredDivider(image) != 0;
}

bool DeriveBandContext(const MemoryImage &image, BandContext &band)
{
    if (!IsUsableImage(image))
        return false;

    const uint8_t b0 = image.at(0);
    const int32_t divider = StoredDivider(image);
    // The tests run in this order on purpose: bit 2 wins over the 800 MHz codes,
    // so 0x1C reads as a VHF band.
    int index = 3;
    // Index stays 3 (UHF 450-470, code 0x00) when no test matches, e.g. byte 0 = 0x00.
    if ((b0 & 0x04) == 0x04)
        index = divider == 2048 ? 1 : 0;
    else if ((b0 & 0x18) == 0x18)
        index = 4;
    else if ((b0 & 0x18) == 0x08)
        index = 5;
    else if ((b0 & 0x1C) == 0x10)
        index = 2;

    const BandRow &row = kBands[static_cast<std::size_t>(index)];
    band.bandIndex = index;
    band.refDivider = divider;  // the stored divider, even when it is not the row's own
    band.ifOffset = row.ifOffset;
    band.bandLow = row.low;
    band.bandHigh = row.high;
    return true;
}

void ApplyBand(int index, MemoryImage &image, BandContext &band)
{
    if (index < 0 || index >= kBandCount)
        throw std::out_of_range("band index " + std::to_string(index) + " outside 0..5");
    const BandRow &row = kBands[static_cast<std::size_t>(index)];

    band.bandIndex = index;
    band.ifOffset = row.ifOffset;
    band.refDivider = row.divider;
    // Every table divider is a multiple of 256, so byte 3 = 0 stores it exactly: 2048 gives 0x08,
    // 0x00.
    image.set(2, static_cast<uint8_t>(row.divider / 256));
    image.set(3, 0);
    // 0xE3 clears bits 2..4 and keeps the rest, COR included: 0x05 going to band 2 gives 0x01 |
    // 0x10 = 0x11. Every row's code and divider read back through DeriveBandContext as the same
    // index.
    image.set(0, static_cast<uint8_t>((image.at(0) & 0xE3) | row.bandCode));
    band.bandLow = row.low;
    band.bandHigh = row.high;
    // Only the word bytes are reset; flags and code stay.
    for (int n = 0; n < kChannelCount; ++n) {
        image.set(kFirstChannelByte + 4 * n, row.reset0);
        image.set(kFirstChannelByte + 4 * n + 1, row.reset1);
    }
}

bool CorHigh(const MemoryImage &image)
{
    return (image.at(0) & kCorBit) == kCorBit;
}

void SetCorHigh(MemoryImage &image, bool high)
{
    // ~kCorBit is an int; & 0xFF keeps the mask within a byte before the cast.
    image.set(0, static_cast<uint8_t>((image.at(0) & ~kCorBit & 0xFF) | (high ? kCorBit : 0)));
}

std::string TimingText(int code)
{
    return std::to_string(code * 10) + "mS";
}

int TimingPosition(const TimingField &field, uint8_t code)
{
    // No range check: ctcss_dwell code 25 gives 10, and a code below the offset gives a negative
    // value.
    return static_cast<int>(code) - field.offset;
}

std::string ImageName(const MemoryImage &image)
{
    std::string name;
    for (int i = 0; i < kNameLength; ++i)
        name += static_cast<char>(image.at(kNameFirstByte + i));
    return name;
}

void SetImageName(MemoryImage &image, const std::string &name8)
{
    for (int i = 0; i < kNameLength; ++i) {
        // Shorter names are padded with blanks, longer ones cut at 8.
        const char c = i < static_cast<int>(name8.size()) ? name8[static_cast<std::size_t>(i)] : ' ';
        image.set(kNameFirstByte + i, static_cast<uint8_t>(c));
    }
}

std::string ProposedFileName(const MemoryImage &image)
{
    const std::string name = ImageName(image);
    const auto first = name.find_first_not_of(' ');
    // Only ' ' is trimmed; an all-blank name gives an empty proposal.
    if (first == std::string::npos)
        return std::string();
    const auto last = name.find_last_not_of(' ');
    return name.substr(first, last - first + 1);
}

}  // namespace qtx
