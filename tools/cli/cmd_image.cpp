// new, show, dump, set-band, set-system, set-channel
#include "commands.h"
#include "cli_util.h"

#include "image/channel_edit.h"
#include "image/hexdump.h"
#include "image/squelch_codes.h"
#include "image/system_edit.h"

#include <algorithm>
#include <cstdio>

namespace qtx::cli {

namespace {

void printJson(const MemoryImage &image, const BandContext &band)
{
    const BandRow &row = kBands[static_cast<std::size_t>(band.bandIndex)];
    std::printf("{\"system\": {\"name\": %s, \"band\": %d, \"band_name\": %s, \"step\": %s, \"if\": %s, "
                "\"divider\": %d, \"cor\": \"%s\", \"scan_speed\": \"%s\", \"ctcss_dwell\": \"%s\", "
                "\"dcs_dwell\": \"%s\"},\n \"channels\": [",
                jsonString(ImageName(image)).c_str(), band.bandIndex, jsonString(row.listText).c_str(),
                jsonString(row.stepLabel).c_str(), jsonString(row.ifLabel).c_str(), static_cast<int>(band.refDivider),
                CorHigh(image) ? "High" : "Low", timingTextAt(image, 0).c_str(), timingTextAt(image, 1).c_str(),
                timingTextAt(image, 2).c_str());
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelView v = viewOf(image, i, band);
        std::printf("%s\n  {\"channel\": %d, \"enabled\": %s, \"frequency\": %s, \"squelch\": %s, \"code\": %s, "
                    "\"bytes\": \"%s\"}",
                    i ? "," : "", v.channel, v.enabled ? "true" : "false", jsonString(v.frequency).c_str(),
                    jsonString(v.squelch).c_str(), jsonString(v.code).c_str(), v.bytes.c_str());
    }
    std::printf("\n]}\n");
}

std::string printableName(const std::string &name)
{
    std::string out;
    for (char c : name) {
        const auto b = static_cast<unsigned char>(c);
        out += (b < 0x20 || b >= 0x7F) ? '.' : c;
    }
    return out;
}

void printTable(const MemoryImage &image, const BandContext &band)
{
    const BandRow &row = kBands[static_cast<std::size_t>(band.bandIndex)];
    std::printf("Name:         \"%s\"\n", printableName(ImageName(image)).c_str());
    std::printf("Band:         %d %s\n", band.bandIndex, row.listText);
    std::printf("              %s, %s, divider %d\n", row.stepLabel, row.ifLabel, static_cast<int>(band.refDivider));
    std::printf("COR Polarity: %s\n", CorHigh(image) ? "High" : "Low");
    std::printf("Scan Speed:   %s\n", timingTextAt(image, 0).c_str());
    std::printf("CTCSS Dwell:  %s\n", timingTextAt(image, 1).c_str());
    std::printf("DCS Dwell:    %s\n", timingTextAt(image, 2).c_str());
    std::printf("\nCh  Enabled  RX Frequency  Squelch  Code   Bytes\n");
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelView v = viewOf(image, i, band);
        std::printf("%2d  %-7s  %-12s  %-7s  %-5s  %s\n", v.channel, v.enabled ? "yes" : "no", v.frequency.c_str(),
                    v.squelch.c_str(), v.code.c_str(), v.bytes.c_str());
    }
}

// "50", "50mS" or "50ms" -> the stored code of a list entry of the field.
int timingCode(const TimingField &field, const std::string &option, const std::string &text)
{
    std::string digits = text;
    for (const char *suffix : {"mS", "ms"}) {
        const std::string s(suffix);
        if (digits.size() > s.size() && digits.compare(digits.size() - s.size(), s.size(), s) == 0)
            digits.resize(digits.size() - s.size());
    }
    const int low = field.offset * 10;
    const int high = (field.offset + field.count - 1) * 10;
    const bool ok = !digits.empty() && digits.size() <= 4 && digits.find_first_not_of("0123456789") == std::string::npos;
    const int ms = ok ? std::stoi(digits) : -1;
    if (!ok || ms % 10 != 0 || ms < low || ms > high)
        throw BadInput{option + " must be one of " + TimingText(field.offset) + ", " + TimingText(field.offset + 1)
                       + " ... " + TimingText(field.offset + field.count - 1) + " (10 ms apart), not '" + text + "'"};
    return ms / 10;
}

SquelchType squelchOption(const std::string &text)
{
    if (const auto type = squelchTypeOf(text))
        return *type;
    throw BadInput{"--squelch must be one of \"Carrier\", \"CTCSS\", \"DCS\", \"INV DCS\", not '" + text + "'"};
}

void checkFrequencyWord(const std::string &text)
{
    if (!isPlainFrequency(text))
        throw BadInput{"--freq must be a frequency in MHz such as 155.225, not '" + text + "'"};
}

}  // namespace

int cmdNew(const Args &args)
{
    return guarded([&] {
        const Parsed p = parse(args, {}, {});
        expectPositional(p, 1, "new FILE");
        MemoryImage image;
        BandContext band;
        InitDefaultImage(image, band);
        saveImage(p.positional[0], image);
        return kExitOk;
    });
}

int cmdShow(const Args &args)
{
    return guarded([&] {
        const Parsed p = parse(args, {}, {"--json"});
        expectPositional(p, 1, "show [--json] FILE");
        const MemoryImage image = loadImage(p.positional[0]);
        const BandContext band = bandOf(image);
        if (p.flags.count("--json"))
            printJson(image, band);
        else
            printTable(image, band);
        return kExitOk;
    });
}

int cmdDump(const Args &args)
{
    return guarded([&] {
        const Parsed p = parse(args, {}, {});
        expectPositional(p, 1, "dump FILE");
        const MemoryImage image = loadImage(p.positional[0]);
        for (int row = 0; row < kImageSize / 16; ++row)
            std::printf("%s\n", DumpRow(image, row).c_str());
        return kExitOk;
    });
}

int cmdSetBand(const Args &args)
{
    return guarded([&] {
        const Parsed p = parse(args, {}, {});
        expectPositional(p, 2, "set-band FILE INDEX");
        const std::string &path = p.positional[0];
        const int index = parseInteger(p.positional[1], 0, kBandCount - 1, "the band index");
        MemoryImage image = loadImage(path);
        BandContext band = bandOf(image);
        ApplyBand(index, image, band);
        saveImage(path, image);
        return kExitOk;
    });
}

int cmdSetSystem(const Args &args)
{
    return guarded([&] {
        const Parsed p =
            parse(args, {"--name", "--cor", "--scan-speed", "--ctcss-dwell", "--dcs-dwell"}, {});
        expectPositional(p, 1,
                         "set-system FILE [--name TEXT] [--cor High|Low] [--scan-speed MS] [--ctcss-dwell MS] "
                         "[--dcs-dwell MS]");
        const std::string &path = p.positional[0];
        MemoryImage image = loadImage(path);
        bandOf(image);
        SystemFields fields = LoadSystemFields(image);

        if (p.values.count("--name")) {
            const std::string &text = p.values.at("--name");
            if (!NormalizeName(text, fields.name))
                throw BadInput{"--name takes at most 8 letters, digits or blanks, not '" + text + "'"};
            fields.nameEdited = true;
        }
        if (p.values.count("--cor")) {
            const std::string &cor = p.values.at("--cor");
            if (cor != "High" && cor != "Low")
                throw BadInput{"--cor must be High or Low, not '" + cor + "'"};
            fields.corHigh = cor == "High";
        }
        constexpr std::array<const char *, 3> options{{"--scan-speed", "--ctcss-dwell", "--dcs-dwell"}};
        for (std::size_t i = 0; i < options.size(); ++i) {
            if (!p.values.count(options[i]))
                continue;
            const TimingField &field = kTimingFields[i];
            fields.timingPosition[i] = timingCode(field, options[i], p.values.at(options[i])) - field.offset;
        }
        CommitSystemFields(fields, image);
        saveImage(path, image);
        return kExitOk;
    });
}

int cmdSetChannel(const Args &args)
{
    return guarded([&] {
        const Parsed p = parse(args, {"--freq", "--squelch", "--code"}, {"--enable", "--disable"});
        expectPositional(p, 2,
                         "set-channel FILE CHANNEL [--freq MHZ] [--enable|--disable] [--squelch TYPE] [--code TEXT]");
        if (p.flags.count("--enable") && p.flags.count("--disable"))
            throw BadInput{"--enable and --disable cannot be given together"};
        const std::string &path = p.positional[0];
        const int channel = parseInteger(p.positional[1], 1, kChannelCount, "the channel");
        MemoryImage image = loadImage(path);
        const BandContext band = bandOf(image);
        ChannelRow row = LoadChannelRow(image, channel - 1, band);

        if (p.values.count("--freq")) {
            const std::string &text = p.values.at("--freq");
            checkFrequencyWord(text);
            const FrequencyCheck check = CheckChannelFrequency(text, band);
            if (!check.accepted)
                throw BadInput{check.message + " (" + text + " on the channel step is " + check.shownText + ")"};
            row.frequencyText = check.shownText;
            row.frequencyEdited = true;
        }
        if (p.flags.count("--enable"))
            row.enabled = true;
        if (p.flags.count("--disable"))
            row.enabled = false;
        if (p.values.count("--squelch")) {
            const SquelchType type = squelchOption(p.values.at("--squelch"));
            if (type != row.type)
                ChangeSquelchType(row, type);
        }
        if (p.values.count("--code")) {
            const std::string &code = p.values.at("--code");
            const std::vector<std::string> list = RowCodeList(row);
            const auto found = std::find(list.begin(), list.end(), code);
            if (found == list.end())
                throw BadInput{"--code '" + code + "' is not an entry of the " + kSquelchTypeTexts[static_cast<std::size_t>(row.type)]
                               + " list"};
            row.codePosition = static_cast<int>(found - list.begin());
        }
        WriteChannel(image, channel - 1, CommitChannelRow(row, band));
        saveImage(path, image);
        return kExitOk;
    });
}

}  // namespace qtx::cli
