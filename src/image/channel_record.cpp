#include "image/channel_record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace qtx {

namespace {

// One step of tolerance keeps an exact step frequency whose division lands a
// hair below the whole number (155.225 / 0.00625 = 32035.999...) on its step.
constexpr double kStepTolerance = 0.00001;

bool IsExtendedBand(const BandContext &band)
{
    return band.bandIndex == 4 || band.bandIndex == 5;
}

int CheckedRow(int row)
{
    if (row < 0 || row >= kChannelCount)
        throw std::out_of_range("channel row " + std::to_string(row) + " outside 0..15");
    return kFirstChannelByte + 4 * row;
}

// The shortest text that reads back as the same float, without exponent.
std::string ShortestText(float value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string(buffer, result.ptr);
}

}  // namespace

SquelchType ChannelRecord::squelchType() const
{
    return SquelchTypeFromFlags(flags);
}

ChannelRecord ReadChannel(const MemoryImage &image, int row)
{
    const int first = CheckedRow(row);
    return ChannelRecord{image.at(first), image.at(first + 1), image.at(first + 2), image.at(first + 3)};
}

void WriteChannel(MemoryImage &image, int row, const ChannelRecord &record)
{
    const int first = CheckedRow(row);
    image.set(first, record.wordHigh);
    image.set(first + 1, record.wordLow);
    image.set(first + 2, record.flags);
    image.set(first + 3, record.code);
}

SquelchType SquelchTypeFromFlags(uint8_t flags)
{
    if (flags & 0x08)
        return SquelchType::InvDcs;
    if (flags & 0x04)
        return SquelchType::Dcs;
    if (flags & 0x02)
        return SquelchType::Ctcss;
    return SquelchType::Carrier;
}

uint8_t FlagsFor(bool enabled, SquelchType type)
{
    constexpr std::array<uint8_t, 4> typeBits{{0x00, 0x02, 0x06, 0x0E}};
    return static_cast<uint8_t>((enabled ? 0x01 : 0x00) | typeBits[static_cast<std::size_t>(type)]);
}

double ChannelStep(const BandContext &band)
{
    return 12.8 / static_cast<double>(band.refDivider);
}

double ReadNumber(std::string_view text)
{
    std::string number;
    bool signAllowed = true;
    bool pointSeen = false;
    for (char c : text) {
        if (c == ' ')
            continue;
        if (signAllowed && (c == '-' || c == '+')) {
            if (c == '-')
                number += c;
            signAllowed = false;
            continue;
        }
        signAllowed = false;
        if (c >= '0' && c <= '9') {
            number += c;
        } else if (c == '.' && !pointSeen) {
            pointSeen = true;
            number += c;
        } else {
            break;
        }
    }
    // from_chars wants at least one digit and ignores the program's locale.
    if (number.find_first_of("0123456789") == std::string::npos)
        return 0.0;
    if (number.back() == '.')
        number.pop_back();
    const char *begin = number.data();
    if (*begin == '-' && begin[1] == '.')
        number.insert(1, "0");
    else if (*begin == '.')
        number.insert(0, "0");
    double value = 0.0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

std::optional<std::array<uint8_t, 2>> EncodeChannelFrequency(std::string_view text, const BandContext &band)
{
    if (band.refDivider <= 0)
        return std::nullopt;
    const double x = ReadNumber(text) + band.ifOffset;
    double n = std::floor(x / ChannelStep(band) + kStepTolerance);
    if (!(n >= 0.0) || !std::isfinite(n))
        return std::nullopt;
    if (IsExtendedBand(band))
        n = std::fmod(n, 65536.0);  // the 800 MHz words carry only the low 16 bits of N
    else if (n > 65535.0)
        return std::nullopt;
    const auto word = static_cast<uint32_t>(n);
    return std::array<uint8_t, 2>{{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)}};
}

double DecodeChannelFrequency(uint8_t high, uint8_t low, const BandContext &band)
{
    int h = high;
    // Bit 16 or 17 of N, which two bytes cannot hold: words 0x8000.. stand for
    // N = 0x18000.., words below 0x8000 for N = 0x20000..
    if (IsExtendedBand(band))
        h += (h & 0x80) ? 256 : 512;
    const double n = static_cast<double>(h) * 256.0 + low;
    return n * ChannelStep(band) - band.ifOffset;
}

std::string FrequencyText(double mhz)
{
    if (mhz == 0.0 || !std::isfinite(mhz))
        return "0";
    // 15 significant digits in scientific form, then written out without the
    // exponent, so the noise in the last bits of a decoded double disappears.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, mhz, std::chars_format::scientific, 14);
    const std::string sci(buffer, result.ptr);
    const auto ePos = sci.find('e');
    std::string mantissa = sci.substr(0, ePos);
    const int exponent = std::stoi(sci.substr(ePos + 1));

    const bool negative = mantissa[0] == '-';
    std::string digits;
    for (char c : mantissa) {
        if (c >= '0' && c <= '9')
            digits += c;
    }
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text;
    const int pointAfter = exponent + 1;  // digits before the decimal point
    if (pointAfter <= 0) {
        text = "0." + std::string(static_cast<std::size_t>(-pointAfter), '0') + digits;
    } else if (pointAfter >= static_cast<int>(digits.size())) {
        text = digits + std::string(static_cast<std::size_t>(pointAfter) - digits.size(), '0');
    } else {
        text = digits.substr(0, static_cast<std::size_t>(pointAfter)) + "."
            + digits.substr(static_cast<std::size_t>(pointAfter));
    }
    return negative ? "-" + text : text;
}

std::string FormatFrequency(std::string text, int width)
{
    if (ReadNumber(text) == 0.0)
        text = "000.00000";
    if (width > static_cast<int>(text.size())) {
        if (ReadNumber(text) < 1.0)
            text = "000" + text;
        else if (text.find('.') == std::string::npos)
            text += ".";
        const auto point = text.find('.');
        const int p = point == std::string::npos ? 0 : static_cast<int>(point) + 1;
        if (p < 4)
            text.insert(0, static_cast<std::size_t>(4 - p), '0');
        const int missing = width - static_cast<int>(text.size());
        if (missing > 0)
            text.append(static_cast<std::size_t>(missing), '0');
    } else {
        text = text.substr(0, 9);
    }
    return text;
}

std::string DisplayFrequency(uint8_t high, uint8_t low, const BandContext &band)
{
    return FormatFrequency(FrequencyText(DecodeChannelFrequency(high, low, band)), 9);
}

namespace {

// Three integer digits, a point and five decimals: all the box can hold.
bool HasBoxForm(const std::string &text)
{
    if (text.size() != 9 || text[3] != '.')
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (i != 3 && (text[i] < '0' || text[i] > '9'))
            return false;
    }
    return true;
}

}  // namespace

std::string ShownFrequency(uint16_t word, const BandContext &band)
{
    const double mhz = DecodeChannelFrequency(static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF), band);
    const std::string display = FormatFrequency(FrequencyText(mhz), 9);
    if (HasBoxForm(display))
        return display;
    if (!(mhz >= 0.0))
        return "000.00000";
    if (mhz >= 1000.0)
        return "999.99999";
    // Under 10 MHz, or digits past the fifth decimal (a divider that is not the
    // band's own): the integer part to three digits, the decimals cut to five.
    const std::string text = FrequencyText(mhz);
    const auto point = text.find('.');
    std::string whole = text.substr(0, point);
    std::string decimals = point == std::string::npos ? std::string() : text.substr(point + 1);
    whole.insert(0, 3 - std::min<std::size_t>(3, whole.size()), '0');
    decimals.resize(5, '0');
    return whole + "." + decimals;
}

bool ShownFrequencyIsExact(uint16_t word, const BandContext &band)
{
    const double mhz = DecodeChannelFrequency(static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF), band);
    return std::fabs(ReadNumber(ShownFrequency(word, band)) - mhz) < 1e-6;
}

std::string RangeMessage(const BandContext &band)
{
    return "Data must be in the range of " + ShortestText(band.bandLow) + "-" + ShortestText(band.bandHigh);
}

FrequencyCheck CheckChannelFrequency(std::string_view text, const BandContext &band)
{
    FrequencyCheck check;
    if (band.refDivider <= 0) {
        check.shownText = FormatFrequency(std::string(text), 9);
        check.message = RangeMessage(band);
        return check;
    }
    const double step = ChannelStep(band);
    const double snapped = std::floor(ReadNumber(text) / step + kStepTolerance) * step;
    check.shownText = FormatFrequency(FrequencyText(snapped), 9);
    if (snapped < band.bandLow || snapped > band.bandHigh) {
        check.message = RangeMessage(band);
        return check;
    }
    // With a divider that is not the band's own, a frequency inside the band
    // can need a divide value wider than the two stored bytes.
    const auto word = EncodeChannelFrequency(check.shownText, band);
    if (!word) {
        check.message = "Data cannot be stored with reference divider " + std::to_string(band.refDivider);
        return check;
    }
    check.accepted = true;
    check.word = static_cast<uint16_t>((*word)[0] << 8 | (*word)[1]);
    return check;
}

}  // namespace qtx
