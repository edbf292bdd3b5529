/*
 * Renders the image as a hex dump: ByteToHex gives each byte's digit pair, DumpRow lays out one
 * 16-byte row of hex and characters, and DumpLines joins the eight rows.
 */
#include "image/hexdump.h"

#include <stdexcept>

namespace qtx {

std::string ByteToHex(uint8_t b)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return std::string{kDigits[(b & 0xF0) >> 4], kDigits[b & 0x0F]};
}

std::string DumpRow(const MemoryImage &image, int row)
{
    // kImageSize / 16 gives 8 rows; any other row throws.
    if (row < 0 || row >= kImageSize / 16)
        throw std::out_of_range("dump row " + std::to_string(row) + " outside 0..7");
    std::string text;
    // Row 1 covers bytes 16..31.
    for (int c = 0; c < 16; ++c)
        text += ByteToHex(image.at(16 * row + c)) + " ";
    for (int c = 0; c < 16; ++c) {
        const uint8_t b = image.at(16 * row + c);
        // The blank and everything above 127 would not line up in the fixed font.
        text += (b > 32 && b < 128) ? static_cast<char>(b) : '.';
    }
    text += ' ';
    return text;
}

std::string DumpLines(const MemoryImage &image)
{
    std::string text;
    for (int row = 0; row < kImageSize / 16; ++row) {
        if (row > 0)
            text += '\n';
        text += DumpRow(image, row);
    }
    return text;
}

}  // namespace qtx
