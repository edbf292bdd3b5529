// new, show, dump, bands, set-band, set-system, set-channel
#include "commands.h"
#include "cli_util.h"

#include "image/channel_edit.h"
#include "image/hexdump.h"
#include "image/squelch_codes.h"
#include "image/system_edit.h"
#include "image/text_lines.h"

#include <algorithm>
#include <cstdio>

#include <sys/stat.h>

namespace qtx::cli {

namespace {

void printJson(const MemoryImage &image, const BandContext &band)
{
    const BandRow &row = kBands[static_cast<std::size_t>(band.bandIndex)];
    // Scripts read these fields: new ones are added, none changed ("frequency"
    // stays the decoded word's formatted text; "shown_frequency" is the box's).
    std::printf("{\"system\": {\"name\": %s, \"band\": %d, \"band_name\": %s, \"step\": %s, \"if\": %s, "
                "\"divider\": %d, \"cor\": \"%s\", \"scan_speed\": \"%s\", \"ctcss_dwell\": \"%s\", "
                "\"dcs_dwell\": \"%s\", \"shown_name\": %s},\n \"channels\": [",
                jsonString(ImageName(image)).c_str(), band.bandIndex, jsonString(row.listText).c_str(),
                jsonString(row.stepLabel).c_str(), jsonString(row.ifLabel).c_str(), static_cast<int>(band.refDivider),
                CorHigh(image) ? "High" : "Low", timingTextAt(image, 0).c_str(), timingTextAt(image, 1).c_str(),
                timingTextAt(image, 2).c_str(), jsonText(ShownName(ImageName(image))).c_str());
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelView v = viewOf(image, i, band);
        std::printf("%s\n  {\"channel\": %d, \"enabled\": %s, \"frequency\": %s, \"squelch\": %s, \"code\": %s, "
                    "\"bytes\": \"%s\", \"shown_frequency\": %s, \"decoded_mhz\": %s}",
                    i ? "," : "", v.channel, v.enabled ? "true" : "false", jsonString(v.display).c_str(),
                    jsonString(v.squelch).c_str(), jsonString(v.code).c_str(), v.bytes.c_str(),
                    jsonString(v.frequency).c_str(), v.decoded.c_str());
    }
    std::printf("\n]}\n");
}

void printTable(const MemoryImage &image, const BandContext &band)
{
    const BandRow &row = kBands[static_cast<std::size_t>(band.bandIndex)];
    std::printf("Name:         \"%s\"\n", ShownName(ImageName(image)).c_str());
    std::printf("Band:         %d %s\n", band.bandIndex, row.listText);
    std::printf("              %s, %s, divider %d\n", row.stepLabel, row.ifLabel, static_cast<int>(band.refDivider));
    std::printf("COR Polarity: %s\n", CorHigh(image) ? "High" : "Low");
    std::printf("Scan Speed:   %s\n", timingTextAt(image, 0).c_str());
    std::printf("CTCSS Dwell:  %s\n", timingTextAt(image, 1).c_str());
    std::printf("DCS Dwell:    %s\n", timingTextAt(image, 2).c_str());
    std::printf("\nCh  Enabled  RX Frequency  Squelch  Code   Bytes\n");
    std::vector<std::string> notes;
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelView v = viewOf(image, i, band);
        std::printf("%2d  %-7s  %-12s  %-7s  %-5s  %s\n", v.channel, v.enabled ? "yes" : "no", v.frequency.c_str(),
                    v.squelch.c_str(), v.code.c_str(), v.bytes.c_str());
        if (!v.exact)
            notes.push_back("channel " + std::to_string(v.channel) + ": " + frequencyNote(v) + ", shown as "
                            + v.frequency);
    }
    // The box cannot hold every stored word: say what the word really is.
    if (!notes.empty()) {
        std::printf("\nNotes:\n");
        for (const std::string &note : notes)
            std::printf("  %s\n", note.c_str());
    }
}

// "50", "50mS" or "50ms" -> the stored code of a list entry of the field.
int timingCode(const TimingField &field, const std::string &option, const std::string &text)
{
    std::string digits = text;
    if (digits.size() > 2 && Lowered(digits.substr(digits.size() - 2)) == "ms")
        digits.resize(digits.size() - 2);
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
    const std::vector<std::string> names(kSquelchTypeTexts.begin(), kSquelchTypeTexts.end());
    return static_cast<SquelchType>(choiceOf("--squelch", text, names));
}

// A band by its index or by its list text ("uhf 450-470").
int bandOption(const std::string &text)
{
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return parseInteger(text, 0, kBandCount - 1, "the band index");
    std::vector<std::string> names;
    for (const BandRow &row : kBands)
        names.push_back(row.listText);
    try {
        return static_cast<int>(choiceOf("the band", text, names));
    } catch (const BadInput &) {
        throw BadInput{"the band must be an index 0.." + std::to_string(kBandCount - 1)
                       + " or a band's text as 'qtx750-cli bands' lists them, not '" + text + "'"};
    }
}

void checkFrequencyWord(const std::string &text)
{
    if (!isPlainFrequency(text))
        throw BadInput{"--freq must be a frequency in MHz such as 155.225, not '" + text + "'"};
}

}  // namespace

int cmdNew(const Invocation &p)
{
    const std::string &path = p.positional(0);
    // A file there (or a link to one) may be a radio's only copy.
    struct stat info;
    if (!p.isSet("force") && ::lstat(path.c_str(), &info) == 0)
        throw BadInput{path + " already exists; add --force to replace it with the defaults"};
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    saveImage(path, image);
    return kExitOk;
}

int cmdShow(const Invocation &p)
{
    const MemoryImage image = loadImage(p.positional(0));
    const BandContext band = bandOf(image);
    if (p.isSet("json"))
        printJson(image, band);
    else
        printTable(image, band);
    return kExitOk;
}

int cmdDump(const Invocation &p)
{
    // Only bytes: a copy kept from a blank radio is shown too.
    const MemoryImage image = loadBytes(p.positional(0));
    std::printf("%s\n", DumpLines(image).c_str());
    return kExitOk;
}

int cmdBands(const Invocation &)
{
    for (std::size_t i = 0; i < kBands.size(); ++i) {
        const BandRow &row = kBands[i];
        std::printf("%zu  %-20s %-20s %s\n", i, row.listText, row.stepLabel, row.ifLabel);
    }
    return kExitOk;
}

int cmdSetBand(const Invocation &p)
{
    const std::string &path = p.positional(0);
    const int index = bandOption(p.positional(1));
    MemoryImage image = loadImage(path);
    BandContext band = bandOf(image);
    // As in the system editor, choosing the band already selected resets nothing.
    if (index == band.bandIndex) {
        std::printf("%s is already in band %d %s: nothing changed\n", path.c_str(), index,
                    kBands[static_cast<std::size_t>(index)].listText);
        return kExitOk;
    }
    ApplyBand(index, image, band);
    saveImage(path, image);
    return kExitOk;
}

int cmdSetSystem(const Invocation &p)
{
    const std::string &path = p.positional(0);
    MemoryImage image = loadImage(path);
    bandOf(image);
    SystemFields fields = LoadSystemFields(image);

    if (const auto text = p.value("name")) {
        if (!EnterName(fields, *text).accepted)
            throw BadInput{"--name takes at most 8 letters, digits or blanks, not '" + *text + "'"};
    }
    if (const auto cor = p.value("cor"))
        fields.corHigh = choiceOf("--cor", *cor, {"High", "Low"}) == 0;
    constexpr std::array<const char *, 3> options{{"scan-speed", "ctcss-dwell", "dcs-dwell"}};
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto text = p.value(options[i]);
        if (!text)
            continue;
        const TimingField &field = kTimingFields[i];
        PickTiming(fields, static_cast<int>(i), timingCode(field, optionWord(options[i]), *text) - field.offset);
    }
    CommitSystemFields(fields, image);
    saveImage(path, image);
    return kExitOk;
}

int cmdSetChannel(const Invocation &p)
{
    if (p.isSet("enable") && p.isSet("disable"))
        throw BadInput{"--enable and --disable cannot be given together"};
    const std::string &path = p.positional(0);
    const int channel = parseInteger(p.positional(1), 1, kChannelCount, "the channel");
    MemoryImage image = loadImage(path);
    const BandContext band = bandOf(image);
    ChannelRow row = LoadChannelRow(image, channel - 1);

    if (const auto freq = p.value("freq")) {
        const std::string &text = *freq;
        checkFrequencyWord(text);
        const FrequencyCheck check = EnterFrequency(row, text, band);
        if (!check.accepted)
            throw BadInput{check.message + " (" + text + " on the channel step is " + check.shownText + ")"};
        if (isCutDown(text, check.shownText))
            std::fprintf(stderr, "qtx750-cli: --freq %s \u2192 %s\n", text.c_str(), check.shownText.c_str());
    }
    if (p.isSet("enable"))
        row.enabled = true;
    if (p.isSet("disable"))
        row.enabled = false;
    if (const auto squelch = p.value("squelch"))
        ChangeSquelchType(row, squelchOption(*squelch));
    if (const auto given = p.value("code")) {
        const std::string &code = *given;
        if (!SelectCodeText(row, code))
            throw BadInput{"--code '" + code + "' is not an entry of the " + kSquelchTypeTexts[static_cast<std::size_t>(row.type)]
                           + " list"};
    }
    // Values given as they are stored are no edit: the record stays as it was.
    if (!ChannelRowEdited(row))
        return kExitOk;
    WriteChannel(image, channel - 1, CommitChannelRow(row));
    saveImage(path, image);
    return kExitOk;
}

}  // namespace qtx::cli
