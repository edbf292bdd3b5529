/*
 * Keeps one channel's edits between loading and writing back. LoadChannelRow copies the stored
 * record into editable values. Only the operations here change those values, and CommitChannelRow
 * turns them back into a record, starting from the stored bytes. Whether a row is edited is always
 * judged against the stored record, so a change that is undone counts as no edit.
 */
#include "image/channel_edit.h"

#include "image/squelch_codes.h"

namespace qtx {

namespace {

int ListSize(SquelchType type)
{
    if (type == SquelchType::Carrier)
        return 1;
    // Carrier's list is the single "----" entry.
    return type == SquelchType::Ctcss ? kCtcssCount : kDcsCount;
}

}  // namespace

int LoadedCodePosition(const ChannelRecord &record)
{
    const SquelchType type = record.squelchType();
    if (type == SquelchType::Carrier)
        return 0;
    const int code = record.code;
    // The code byte counts from 1: byte 5 is position 4. A byte of 0, or one past the list, gives
    // -1 (nothing selected).
    return code >= 1 && code <= ListSize(type) ? code - 1 : -1;
}

ChannelRow LoadChannelRow(const MemoryImage &image, int row)
{
    ChannelRow r;
    r.stored = ReadChannel(image, row);
    r.enabled = r.stored.enabled();
    r.word = r.stored.word();
    r.type = r.stored.squelchType();
    r.codePosition = LoadedCodePosition(r.stored);
    return r;
}

std::string RowFrequencyText(const ChannelRow &row, const BandContext &band)
{
    return ShownFrequency(row.word, band);
}

FrequencyCheck EnterFrequency(ChannelRow &row, std::string_view text, const BandContext &band, FrequencyEntry entry)
{
    const std::string shown = RowFrequencyText(row, band);
    FrequencyCheck check = CheckChannelFrequency(text, band);
    // What the row shows, or another spelling of it ("282.675", "0"): the same
    // value, so the stored word stays, even where the step would encode it
    // otherwise. Typed, it must still be inside the band.
    const bool sameValue = text == shown || check.shownText == shown;
    // An untouched text stands even when it is outside the band. A typed one still has to pass the
    // band check.
    if (sameValue && (entry == FrequencyEntry::Untouched || check.accepted)) {
        check.shownText = shown;
        check.accepted = true;
        check.message.clear();
        check.word = row.word;
        return check;
    }
    // A rejected text leaves the word as it was; the caller gets the message in the check.
    if (check.accepted)
        row.word = check.word;
    return check;
}

std::vector<std::string> RowCodeList(const ChannelRow &row)
{
    if (row.type == SquelchType::Carrier)
        return {kCarrierCode};
    return SquelchCodeList(row.type);
}

void ChangeSquelchType(ChannelRow &row, SquelchType to)
{
    if (to == row.type)
        return;
    row.codePosition = CodePositionAfterTypeChange(row.type, to, row.codePosition);
    row.type = to;
}

bool SelectCode(ChannelRow &row, int position)
{
    // -1 is allowed and clears the selection. Any other value must index the current type's list.
    if (position < -1 || position >= ListSize(row.type))
        return false;
    row.codePosition = position;
    return true;
}

bool SelectCodeText(ChannelRow &row, std::string_view text)
{
    const int position = FindCodePosition(row.type, text);
    // An unknown text returns false before SelectCode runs, so the row keeps its selection.
    return position >= 0 && SelectCode(row, position);
}

bool FrequencyEdited(const ChannelRow &row)
{
    return row.word != row.stored.word();
}

bool ChannelRowEdited(const ChannelRow &row)
{
    // An unlisted stored code loads as -1, so leaving it unselected does not count as an edit.
    return row.enabled != row.stored.enabled() || FrequencyEdited(row) || row.type != row.stored.squelchType()
        || row.codePosition != LoadedCodePosition(row.stored);
}

ChannelRecord CommitChannelRow(const ChannelRow &row)
{
    ChannelRecord record = row.stored;
    record.wordHigh = static_cast<uint8_t>(row.word >> 8);
    record.wordLow = static_cast<uint8_t>(row.word & 0xFF);
    record.flags = FlagsFor(row.enabled, row.type);
    // For example, a stored CTCSS code byte past the tone list loads as -1. If it is left alone,
    // that byte is written back unchanged.
    const bool codeUntouched = row.type == row.stored.squelchType()
        && row.codePosition == LoadedCodePosition(row.stored);
    if (row.type == SquelchType::Carrier)
        record.code = 1;
    else if (row.codePosition >= 0 && row.codePosition < ListSize(row.type))
        record.code = static_cast<uint8_t>(row.codePosition + 1);
    else if (!codeUntouched)
        record.code = 0;  // nothing selected is what the list shows: no hidden byte comes back
    // else: a stored byte with no list entry, which the user left alone, is kept.
    return record;
}

}  // namespace qtx
