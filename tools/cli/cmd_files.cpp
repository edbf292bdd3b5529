// diff, export --csv, import --csv
#include "cli_util.h"
#include "commands.h"

#include "image/channel_edit.h"
#include "image/hexdump.h"
#include "image/squelch_codes.h"
#include "image/text_lines.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>

namespace qtx::cli {

namespace {

// ---- CSV -------------------------------------------------------------------

constexpr std::array<const char *, 5> kCsvColumns{{"Channel", "Enabled", "Frequency", "Squelch", "Code"}};
constexpr std::size_t kCsvLimit = 1 << 20;  // sixteen rows never come near this

// Why a line's quoting is refused, as the import names it after the CSV line.
std::string QuotingRefusal(const CsvLine &split)
{
    const std::string field = std::to_string(split.badField);
    switch (split.quoting) {
    case CsvQuoting::Good:
        break;
    case CsvQuoting::Unclosed:
        return "a quoted field is not closed";
    case CsvQuoting::TextAfterQuote:
        return "text after the closing quote of field " + field;
    case CsvQuoting::QuoteInPlainField:
        return "a quote inside unquoted field " + field;
    }
    return {};
}

// How a list's rows are written: the separator, and whether every row ends
// with one (an empty last field), as some spreadsheets save a list.
struct ListForm
{
    char separator = ',';
    bool trailing = false;
};

// The form of a list: the one of ",", ";" and tab (what spreadsheets write, by
// their language) that splits the header row into the columns, maybe with an
// empty field after them.
std::optional<ListForm> HeaderForm(const std::string &line)
{
    for (char separator : {',', ';', '\t'}) {
        const CsvLine split = SplitCsvLine(line, separator);
        std::vector<std::string> fields = split.fields;
        const bool trailing = fields.size() == kCsvColumns.size() + 1 && fields.back().empty();
        if (trailing)
            fields.pop_back();
        bool header = split.quoting == CsvQuoting::Good && fields.size() == kCsvColumns.size();
        for (std::size_t k = 0; header && k < fields.size(); ++k)
            header = Lowered(fields[k]) == Lowered(kCsvColumns[k]);
        if (header)
            return ListForm{separator, trailing};
    }
    return std::nullopt;
}

// A row of empty fields (",,,," below the data, as spreadsheets leave it).
bool IsBlankRow(const std::vector<std::string> &fields)
{
    return std::all_of(fields.begin(), fields.end(), [](const std::string &f) { return f.empty(); });
}

std::optional<bool> EnabledOf(const std::string &text)
{
    const std::string word = Lowered(text);
    if (word == "yes" || word == "1" || word == "true")
        return true;
    if (word == "no" || word == "0" || word == "false")
        return false;
    return std::nullopt;
}

std::string ColumnList()
{
    std::string out;
    for (const char *name : kCsvColumns)
        out += (out.empty() ? "" : ",") + std::string(name);
    return out;
}

// What one data row did: the reason it is refused, or the frequency it gave
// cut down to the channel step ("460.0130 → 460.01250") when that changed it.
struct RowResult
{
    std::string refusal;
    std::string cutDown;
};

// Applies one data row to `edited` through the same row operations as the
// channel editor and set-channel. A row that changes none of the values leaves
// its record alone, so odd bytes (flags bits 4..7, a Carrier code other than 1,
// a word the box cannot show) survive an export and import round trip.
RowResult ApplyRow(std::vector<std::string> fields, const ListForm &form, const MemoryImage &original,
                   const BandContext &band, MemoryImage &edited, int &channel)
{
    RowResult result;
    if (form.trailing) {
        // The header ends with a separator: so must every row.
        const std::string last = std::to_string(kCsvColumns.size() + 1);
        if (fields.size() != kCsvColumns.size() + 1) {
            result.refusal = std::to_string(fields.size()) + " fields, a row of this list needs " + last + " ("
                + ColumnList() + " and an empty one, as the header ends with a separator)";
            return result;
        }
        if (!fields.back().empty()) {
            result.refusal =
                "field " + last + " must be empty, as the header ends with a separator, not '" + fields.back() + "'";
            return result;
        }
        fields.pop_back();
    }
    const char separator = form.separator;
    if (fields.size() != kCsvColumns.size()) {
        result.refusal = std::to_string(fields.size()) + " fields, a row needs " + std::to_string(kCsvColumns.size())
            + " (" + ColumnList() + ")";
        return result;
    }
    // Where the separator is not the comma, a spreadsheet in a language that
    // writes a decimal comma puts one in the frequency and the tone.
    if (separator != ',') {
        for (std::size_t k : {std::size_t(2), std::size_t(4)})
            std::replace(fields[k].begin(), fields[k].end(), ',', '.');
    }
    try {
        channel = ParseInteger(fields[0], 1, kChannelCount, "Channel");
    } catch (const BadInput &bad) {
        result.refusal = bad.message;
        return result;
    }
    const auto enabled = EnabledOf(fields[1]);
    if (!enabled) {
        result.refusal = "Enabled must be yes or no, not '" + fields[1] + "'";
        return result;
    }
    const auto type = SquelchTypeOf(fields[3], true);
    if (!type) {
        result.refusal = "Squelch must be one of Carrier, CTCSS, DCS, INV DCS, not '" + fields[3] + "'";
        return result;
    }

    ChannelRow row = LoadChannelRow(original, channel - 1);
    row.enabled = *enabled;

    const std::string &frequency = fields[2];
    if (!IsPlainFrequency(frequency)) {
        result.refusal = "Frequency must be a frequency in MHz such as 155.225, not '" + frequency + "'";
        return result;
    }
    // The text export wrote, or one that cuts down to it, is no edit (EnterFrequency).
    const FrequencyCheck check = EnterFrequency(row, frequency, band, FrequencyEntry::Untouched);
    if (!check.accepted) {
        result.refusal =
            "Frequency " + frequency + ": " + check.message + " (on the channel step it is " + check.shownText + ")";
        return result;
    }
    // Named as show prints the channel after the import: with a divider that is
    // not the band's own, the stored word reads otherwise than the snapped text.
    const std::string stored = RowFrequencyText(row, band);
    if (IsCutDown(frequency, stored))
        result.cutDown = frequency + " \u2192 " + stored;

    ChangeSquelchType(row, *type);
    const std::string &code = fields[4];
    const std::string typeText = kSquelchTypeTexts[static_cast<std::size_t>(row.type)];
    if (row.type == SquelchType::Carrier) {
        if (!code.empty() && code != kCarrierCode)
            result.refusal = "Code must be " + std::string(kCarrierCode) + " or empty for Carrier, not '" + code + "'";
    } else if (!code.empty() && !SelectCodeText(row, code)) {
        result.refusal = "Code '" + code + "' is not an entry of the " + typeText + " list";
    }
    if (!result.refusal.empty())
        return result;

    if (ChannelRowEdited(row))
        WriteChannel(edited, channel - 1, CommitChannelRow(row));
    return result;
}

}  // namespace

int CmdDiff(const Invocation &p)
{
    const MemoryImage a = LoadImage(p.positional(0));
    const MemoryImage b = LoadImage(p.positional(1));
    const BandContext bandA = BandOf(a);
    const BandContext bandB = BandOf(b);
    if (a == b)
        return kExitOk;
    PrintDifferences(a, bandA, b, bandB);
    return kExitDiffer;
}

int CmdExport(const Invocation &p)
{
    const std::string &csvPath = p.positional(0);
    const std::string &path = p.positional(1);
    const MemoryImage image = LoadImage(path);
    const BandContext band = BandOf(image);
    RefuseWritingOver(csvPath, "CSV", {{"data file", path}});
    RefuseTextOverDataFile(csvPath, "CSV", [](const std::string &old) { return old.rfind(ColumnList(), 0) == 0; });

    std::string text = ColumnList() + "\n";
    std::vector<std::string> notes;
    for (int row = 0; row < kChannelCount; ++row) {
        const ChannelView v = ViewOf(image, row, band);
        text += std::to_string(v.channel) + "," + (v.enabled ? "yes" : "no") + "," + CsvField(v.frequency) + ","
            + CsvField(v.squelch) + "," + CsvField(v.code) + "\n";
        if (!v.exact)
            notes.push_back("channel " + std::to_string(v.channel) + ": " + FrequencyNote(v) + ", written as "
                            + v.frequency);
    }
    SaveText(csvPath, text);
    for (const std::string &note : notes)
        std::fprintf(stderr, "qtx750-cli: %s\n", note.c_str());
    return kExitOk;
}

int CmdImport(const Invocation &p)
{
    const std::string &csvPath = p.positional(0);
    const std::string &path = p.positional(1);
    const DataFileChange change = BeginChange(path);
    const MemoryImage &image = change.image();
    const BandContext band = BandOf(image);
    const ListLines list = SpreadsheetLines(LoadText(csvPath, kCsvLimit, "channel list"));
    if (!list.error.empty())
        throw BadInput{csvPath + ": " + list.error};
    const std::vector<std::string> &lines = list.lines;

    MemoryImage edited = image;
    std::vector<std::string> refusals;
    std::vector<std::string> notes;
    std::map<int, int> lineOfChannel;
    std::optional<ListForm> form;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const int lineNumber = static_cast<int>(i) + 1;
        const std::string where = csvPath + " line " + std::to_string(lineNumber) + ": ";
        if (Trimmed(lines[i]).empty())
            continue;
        if (!form) {
            form = HeaderForm(lines[i]);
            if (!form)
                throw BadInput{where + "the first row must be the header " + ColumnList()
                               + " (separated by commas, semicolons or tabs)"};
            continue;
        }
        CsvLine split = SplitCsvLine(lines[i], form->separator);
        if (split.quoting != CsvQuoting::Good) {
            refusals.push_back(where + QuotingRefusal(split));
            continue;
        }
        if (IsBlankRow(split.fields))
            continue;
        int channel = 0;
        const RowResult result = ApplyRow(std::move(split.fields), *form, image, band, edited, channel);
        if (!result.refusal.empty()) {
            refusals.push_back(where + result.refusal);
            continue;
        }
        if (!result.cutDown.empty())
            notes.push_back("row " + std::to_string(lineNumber) + ": " + result.cutDown);
        const auto [earlier, fresh] = lineOfChannel.emplace(channel, lineNumber);
        if (!fresh)
            refusals.push_back(where + "channel " + std::to_string(channel) + " is already given on line "
                               + std::to_string(earlier->second));
    }
    if (!form)
        throw BadInput{csvPath + ": empty, the first row must be the header " + ColumnList()};
    if (!refusals.empty()) {
        for (const std::string &refusal : refusals)
            std::fprintf(stderr, "qtx750-cli: %s\n", Shown(refusal).c_str());
        throw BadInput{"nothing imported, " + path + " is unchanged"};
    }
    for (const std::string &note : notes)
        std::fprintf(stderr, "qtx750-cli: %s\n", Shown(note).c_str());
    if (p.isSet("dry-run")) {
        // What the import would change, as diff names it; nothing is written.
        PrintDifferences(image, band, edited, band);
        return kExitOk;
    }
    // Nothing to change leaves the file alone, also a longer file's extra bytes.
    if (edited != image)
        CommitChange(change, edited);
    return kExitOk;
}

}  // namespace qtx::cli
