// new, show, dump, bands, set-band, set-system, set-channel
#include "cli_util.h"
#include "commands.h"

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

// Prints the image as one JSON object: the system fields first, then a "channels" array with one
// object per channel from 0 to kChannelCount - 1. Text values are quoted by JsonString.
void PrintJson(const MemoryImage &image, const BandContext &band)
{
    // The row is taken straight from kBands by band.bandIndex, so the caller's band context must
    // hold an index inside that table.
    const BandRow &row = kBands[static_cast<std::size_t>(band.bandIndex)];
    // Scripts read these fields: new ones are added, none changed ("frequency"
    // stays the decoded word's formatted text; "shown_frequency" is the box's).
    std::printf(
        "{\"system\": {\"name\": %s, \"band\": %d, \"band_name\": %s, \"step\": %s, \"if\": %s, "
        "\"divider\": %d, \"cor\": \"%s\", \"scan_speed\": \"%s\", \"ctcss_dwell\": \"%s\", "
        "\"dcs_dwell\": \"%s\", \"shown_name\": %s},\n \"channels\": [",
        JsonString(ImageName(image)).c_str(), band.bandIndex, JsonString(row.listText).c_str(),
        JsonString(row.stepLabel).c_str(), JsonString(row.ifLabel).c_str(), static_cast<int>(band.refDivider),
        CorHigh(image) ? "High" : "Low", TimingTextAt(image, 0).c_str(), TimingTextAt(image, 1).c_str(),
        TimingTextAt(image, 2).c_str(), JsonText(ShownName(ImageName(image))).c_str());
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelView v = ViewOf(image, i, band);
        // The comma goes before every object but the first, so the array has no trailing comma:
        // channel 0 opens with "\n  {", the next with ",\n  {". "bytes" gets its quotes here and
        // "decoded_mhz" is printed bare, so both go out as ViewOf formatted them.
        std::printf(
            "%s\n  {\"channel\": %d, \"enabled\": %s, \"frequency\": %s, \"squelch\": %s, \"code\": %s, "
            "\"bytes\": \"%s\", \"shown_frequency\": %s, \"decoded_mhz\": %s}",
            i ? "," : "", v.channel, v.enabled ? "true" : "false", JsonString(v.display).c_str(),
            JsonString(v.squelch).c_str(), JsonString(v.code).c_str(), v.bytes.c_str(), JsonString(v.frequency).c_str(),
            v.decoded.c_str());
    }
    // Closes the channels array and the outer object.
    std::printf("\n]}\n");
}

// Prints the same fields as PrintJson for a person: the system header, a fixed-width row per
// channel, then a note for each channel whose frequency text is not exact.
void PrintTable(const MemoryImage &image, const BandContext &band)
{
    const BandRow &row = kBands[static_cast<std::size_t>(band.bandIndex)];
    // The quotes show where the name begins and ends, blanks included.
    std::printf("Name:         \"%s\"\n", ShownName(ImageName(image)).c_str());
    std::printf("Band:         %d %s\n", band.bandIndex, row.listText);
    // Continues the band line with the band row's step, IF and divider, indented under the band's
    // value.
    std::printf("              %s, %s, divider %d\n", row.stepLabel, row.ifLabel, static_cast<int>(band.refDivider));
    std::printf("COR Polarity: %s\n", CorHigh(image) ? "High" : "Low");
    // Positions 0, 1 and 2 are scan speed, CTCSS dwell and DCS dwell, the same order PrintJson and
    // CmdSetSystem use.
    std::printf("Scan Speed:   %s\n", TimingTextAt(image, 0).c_str());
    std::printf("CTCSS Dwell:  %s\n", TimingTextAt(image, 1).c_str());
    std::printf("DCS Dwell:    %s\n", TimingTextAt(image, 2).c_str());
    std::printf("\nCh  Enabled  RX Frequency  Squelch  Code   Bytes\n");
    // Notes are gathered during the loop and printed after it, so the table rows stay together.
    std::vector<std::string> notes;
    for (int i = 0; i < kChannelCount; ++i) {
        const ChannelView v = ViewOf(image, i, band);
        // The widths pad short values to line up under the header; a longer value widens its
        // column rather than being cut.
        std::printf("%2d  %-7s  %-12s  %-7s  %-5s  %s\n", v.channel, v.enabled ? "yes" : "no", v.frequency.c_str(),
                    v.squelch.c_str(), v.code.c_str(), v.bytes.c_str());
        // An inexact channel gets a note with FrequencyNote's account and the text the table
        // showed.
        if (!v.exact)
            notes.push_back("channel " + std::to_string(v.channel) + ": " + FrequencyNote(v) + ", shown as "
                            + v.frequency);
    }
    // The box cannot hold every stored word: say what the word really is.
    if (!notes.empty()) {
        // Printed only when at least one channel was inexact.
        std::printf("\nNotes:\n");
        for (const std::string &note : notes)
            std::printf("  %s\n", note.c_str());
    }
}

// "50", "50mS" or "50ms" -> the stored code of a list entry of the field.
int TimingCode(const TimingField &field, const std::string &option, const std::string &text)
{
    // A trailing "ms" in any case is dropped only when something is left in front of it, so "ms"
    // alone stays and fails the digit check.
    std::string digits = text;
    if (digits.size() > 2 && Lowered(digits.substr(digits.size() - 2)) == "ms")
        digits.resize(digits.size() - 2);
    // The accepted range is in milliseconds, 10 per step: with offset 5 and count 10 it runs from
    // 50 to 140.
    const int low = field.offset * 10;
    const int high = (field.offset + field.count - 1) * 10;
    // At most four digits, so std::stoi cannot overflow.
    const bool ok = !digits.empty() && digits.size() <= 4
        && digits.find_first_not_of("0123456789") == std::string::npos;
    const int ms = ok ? std::stoi(digits) : -1;
    // With that field, "70ms" gives 70, which passes and returns 7. "75" fails because it is not a
    // multiple of 10, and "40" fails because it is below 50.
    if (!ok || ms % 10 != 0 || ms < low || ms > high)
        throw BadInput{option + " must be one of " + TimingText(field.offset) + ", " + TimingText(field.offset + 1)
                       + " ... " + TimingText(field.offset + field.count - 1) + " (10 ms apart), not '" + text + "'"};
    return ms / 10;
}

// ChoiceOf returns the matching position in kSquelchTypeTexts, and that position is cast to
// SquelchType. The enum's order must therefore match the text table's order.
SquelchType SquelchOption(const std::string &text)
{
    const std::vector<std::string> names(kSquelchTypeTexts.begin(), kSquelchTypeTexts.end());
    return static_cast<SquelchType>(ChoiceOf("--squelch", text, names));
}

// A band by its index or by its list text ("uhf 450-470").
int BandOption(const std::string &text)
{
    // All-digit text is read as an index from 0 to kBandCount - 1. Any other text, including
    // empty, is matched against the band list texts.
    if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos)
        return ParseInteger(text, 0, kBandCount - 1, "the band index");
    std::vector<std::string> names;
    for (const BandRow &row : kBands)
        names.push_back(row.listText);
    try {
        // ChoiceOf's own message is replaced by one that names both accepted forms.
        return static_cast<int>(ChoiceOf("the band", text, names));
    } catch (const BadInput &) {
        throw BadInput{"the band must be an index 0.." + std::to_string(kBandCount - 1)
                       + " or a band's text as 'qtx750-cli bands' lists them, not '" + text + "'"};
    }
}

// Refuses text that IsPlainFrequency rejects before EnterFrequency sees it, so the message names
// --freq and the expected form.
void CheckFrequencyWord(const std::string &text)
{
    if (!IsPlainFrequency(text))
        throw BadInput{"--freq must be a frequency in MHz such as 155.225, not '" + text + "'"};
}

}  // namespace

int CmdNew(const Invocation &p)
{
    const std::string &path = p.positional(0);
    // A file there (or a link to one) may be a radio's only copy.
    struct stat info;
    // lstat does not follow links, so a link counts as existing even when it is dangling. --force
    // skips the check and lets SaveImage replace the file.
    if (!p.isSet("force") && ::lstat(path.c_str(), &info) == 0)
        throw BadInput{path + " already exists; add --force to replace it with the defaults"};
    MemoryImage image;
    BandContext band;
    // InitDefaultImage fills both the image and its band context; only the image is saved.
    InitDefaultImage(image, band);
    SaveImage(path, image);
    return kExitOk;
}

int CmdShow(const Invocation &p)
{
    const MemoryImage image = LoadImage(p.positional(0));
    // The band context is derived from the loaded image, and both printers need it to decode the
    // channels.
    const BandContext band = BandOf(image);
    if (p.isSet("json"))
        PrintJson(image, band);
    else
        PrintTable(image, band);
    return kExitOk;
}

int CmdDump(const Invocation &p)
{
    // Only bytes: a copy kept from a blank radio is shown too.
    const MemoryImage image = LoadBytes(p.positional(0));
    // DumpLines gives the whole dump; printf adds the final newline.
    std::printf("%s\n", DumpLines(image).c_str());
    return kExitOk;
}

int CmdBands(const Invocation &)
{
    for (std::size_t i = 0; i < kBands.size(); ++i) {
        const BandRow &row = kBands[i];
        // The index printed first is one of the forms set-band accepts.
        std::printf("%zu  %-20s %-20s %s\n", i, row.listText, row.stepLabel, row.ifLabel);
    }
    return kExitOk;
}

int CmdSetBand(const Invocation &p)
{
    const std::string &path = p.positional(0);
    // The band text is parsed before BeginChange, so a bad band throws before any change begins.
    const int index = BandOption(p.positional(1));
    const DataFileChange change = BeginChange(path);
    MemoryImage image = change.image();
    BandContext band = BandOf(image);
    // As in the system editor, choosing the band already selected resets nothing.
    if (index == band.bandIndex) {
        std::printf("%s is already in band %d %s: nothing changed\n", path.c_str(), index,
                    kBands[static_cast<std::size_t>(index)].listText);
        return kExitOk;
    }
    // ApplyBand updates both the image and the band context for the new index; CommitChange then
    // stores the edited copy.
    ApplyBand(index, image, band);
    CommitChange(change, image);
    return kExitOk;
}

int CmdSetSystem(const Invocation &p)
{
    const DataFileChange change = BeginChange(p.positional(0));
    MemoryImage image = change.image();
    BandOf(image);
    SystemFields fields = LoadSystemFields(image);

    // EnterName decides what is accepted; the message gives its limit of 8 letters, digits or
    // blanks.
    if (const auto text = p.value("name")) {
        if (!EnterName(fields, *text).accepted)
            throw BadInput{"--name takes at most 8 letters, digits or blanks, not '" + *text + "'"};
    }
    // ChoiceOf gives 0 for "High", so corHigh is true only for that choice.
    if (const auto cor = p.value("cor"))
        fields.corHigh = ChoiceOf("--cor", *cor, {"High", "Low"}) == 0;
    // The position i selects both the kTimingFields entry and the PickTiming slot, so this order
    // has to match them.
    constexpr std::array<const char *, 3> options{{"scan-speed", "ctcss-dwell", "dcs-dwell"}};
    for (std::size_t i = 0; i < options.size(); ++i) {
        const auto text = p.value(options[i]);
        if (!text)
            continue;
        const TimingField &field = kTimingFields[i];
        // TimingCode returns the stored code; subtracting the field's offset gives the list
        // position. With offset 5, "70" gives code 7 and position 2.
        PickTiming(fields, static_cast<int>(i), TimingCode(field, OptionWord(options[i]), *text) - field.offset);
    }
    CommitSystemFields(fields, image);
    CommitChange(change, image);
    return kExitOk;
}

int CmdSetChannel(const Invocation &p)
{
    // Refused before the file is opened, since the two flags contradict each other.
    if (p.isSet("enable") && p.isSet("disable"))
        throw BadInput{"--enable and --disable cannot be given together"};
    const std::string &path = p.positional(0);
    // Channels are numbered from 1 on the command line and stored from 0, hence channel - 1 below.
    const int channel = ParseInteger(p.positional(1), 1, kChannelCount, "the channel");
    const DataFileChange change = BeginChange(path);
    MemoryImage image = change.image();
    const BandContext band = BandOf(image);
    ChannelRow row = LoadChannelRow(image, channel - 1);

    if (const auto freq = p.value("freq")) {
        const std::string &text = *freq;
        CheckFrequencyWord(text);
        // Always typed: a stored word outside the band is not given again.
        const FrequencyCheck check = EnterFrequency(row, text, band, FrequencyEntry::Typed);
        // The message adds shownText, what the typed value becomes on the channel step.
        if (!check.accepted)
            throw BadInput{check.message + " (" + text + " on the channel step is " + check.shownText + ")"};
        // What show prints for the channel now: with a divider that is not the
        // band's own, the word the snapped text encodes to reads otherwise.
        const std::string stored = RowFrequencyText(row, band);
        // The notice goes to stderr, so stdout carries nothing on success.
        if (IsCutDown(text, stored))
            std::fprintf(stderr, "qtx750-cli: --freq %s \u2192 %s\n", text.c_str(), stored.c_str());
    }
    if (p.isSet("enable"))
        row.enabled = true;
    if (p.isSet("disable"))
        row.enabled = false;
    // The squelch type changes before --code is read, so the code is looked up in the new type's
    // list.
    if (const auto squelch = p.value("squelch"))
        ChangeSquelchType(row, SquelchOption(*squelch));
    if (const auto given = p.value("code")) {
        const std::string &code = *given;
        // The list named in the error is the one for row.type after any --squelch change.
        if (!SelectCodeText(row, code))
            throw BadInput{"--code '" + code + "' is not an entry of the "
                           + kSquelchTypeTexts[static_cast<std::size_t>(row.type)] + " list"};
    }
    // Values given as they are stored are no edit: the record stays as it was.
    if (!ChannelRowEdited(row))
        return kExitOk;
    // The committed row goes back at the zero-based index it was loaded from.
    WriteChannel(image, channel - 1, CommitChannelRow(row));
    CommitChange(change, image);
    return kExitOk;
}

}  // namespace qtx::cli
