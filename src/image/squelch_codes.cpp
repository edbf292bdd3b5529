#include "image/squelch_codes.h"

#include <algorithm>

namespace qtx {

// clang-format off
const std::array<const char *, kCtcssCount> kCtcssTones{{
    "67.0",  "69.3",  "71.9",  "74.4",  "77.0",  "79.7",  "82.5",  "85.4",  "88.5",  "91.5",
    "94.8",  "97.4",  "100.0", "103.5", "107.2", "110.9", "114.8", "118.8", "123.0", "127.3",
    "131.8", "136.5", "141.3", "146.2", "151.4", "156.7", "162.2", "167.9", "173.8", "179.9",
    "186.2", "192.8", "203.5", "210.7", "218.1", "225.7", "233.6", "241.8", "250.3",
}};
// clang-format on

// clang-format off
const std::array<const char *, kDcsCount> kDcsCodes{{
    "023", "025", "026", "031", "032", "043", "047", "051", "054", "065",
    "071", "072", "073", "074", "114", "115", "116", "125", "131", "132",
    "134", "143", "152", "155", "156", "162", "165", "172", "174", "205",
    "223", "226", "243", "244", "245", "251", "261", "263", "265", "271",
    "306", "311", "315", "331", "343", "346", "351", "364", "365", "371",
    "411", "412", "413", "423", "431", "432", "445", "464", "465", "466",
    "503", "506", "516", "532", "546", "565", "606", "612", "624", "627",
    "631", "632", "654", "662", "664", "703", "712", "723", "731", "732",
    "734", "743", "754",
}};
// clang-format on

std::vector<std::string> SquelchCodeList(SquelchType type)
{
    if (type == SquelchType::Ctcss)
        return std::vector<std::string>(kCtcssTones.begin(), kCtcssTones.end());
    return std::vector<std::string>(kDcsCodes.begin(), kDcsCodes.end());
}

std::string SquelchCodeText(SquelchType type, uint8_t code)
{
    if (type == SquelchType::Carrier)
        return kCarrierCode;
    if (type == SquelchType::Ctcss)
        return code >= 1 && code <= kCtcssCount ? kCtcssTones[code - 1u] : "";
    return code >= 1 && code <= kDcsCount ? kDcsCodes[code - 1u] : "";
}

namespace {

// Digits with at most one point: leading zeros of the whole part and trailing
// zeros of the decimals dropped, and a point with nothing after it ("100.0" and
// "0100" give "100", "94.80" gives "94.8"). Empty for anything else.
std::string CanonicalNumber(std::string_view text)
{
    std::string whole;
    std::string decimals;
    bool point = false;
    for (char c : text) {
        if (c == '.' && !point)
            point = true;
        else if (c >= '0' && c <= '9')
            (point ? decimals : whole) += c;
        else
            return {};
    }
    if (whole.empty() && decimals.empty())
        return {};
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    while (!decimals.empty() && decimals.back() == '0')
        decimals.pop_back();
    if (whole.empty())
        whole = "0";
    return decimals.empty() ? whole : whole + "." + decimals;
}

}  // namespace

int FindCodePosition(SquelchType type, std::string_view text)
{
    const std::vector<std::string> list = type == SquelchType::Carrier ? std::vector<std::string>{kCarrierCode}
                                                                       : SquelchCodeList(type);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == text)
            return static_cast<int>(i);
    }
    if (type == SquelchType::Carrier)
        return -1;
    // DCS codes are whole numbers: "23.0" is no spelling of "023".
    if (type != SquelchType::Ctcss && text.find('.') != std::string_view::npos)
        return -1;
    const std::string wanted = CanonicalNumber(text);
    if (wanted.empty())
        return -1;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (CanonicalNumber(list[i]) == wanted)
            return static_cast<int>(i);
    }
    return -1;
}

int CodePositionAfterTypeChange(SquelchType from, SquelchType to, int position)
{
    // The radio reads the code as a position, so the editor keeps the position
    // and not the text; the shorter tone list cannot hold a DCS position past 39.
    if (to == SquelchType::Carrier || from == SquelchType::Carrier)
        return 0;
    if (to == SquelchType::Ctcss && position >= kCtcssCount)
        return 0;
    return position;
}

}  // namespace qtx
