#include "image/channel_edit.h"

#include "image/squelch_codes.h"

namespace qtx {

namespace {

int listSize(SquelchType type)
{
    if (type == SquelchType::Carrier)
        return 1;
    return type == SquelchType::Ctcss ? kCtcssCount : kDcsCount;
}

}  // namespace

ChannelRow LoadChannelRow(const MemoryImage &image, int row, const BandContext &band)
{
    ChannelRow r;
    r.original = ReadChannel(image, row);
    r.enabled = r.original.enabled();
    r.frequencyText = DisplayFrequency(r.original.wordHigh, r.original.wordLow, band);
    r.type = r.original.squelchType();
    if (r.type == SquelchType::Carrier) {
        r.codePosition = 0;
    } else {
        const int code = r.original.code;
        r.codePosition = code >= 1 && code <= listSize(r.type) ? code - 1 : -1;
    }
    return r;
}

std::vector<std::string> RowCodeList(const ChannelRow &row)
{
    if (row.type == SquelchType::Carrier)
        return {kCarrierCode};
    return SquelchCodeList(row.type);
}

void ChangeSquelchType(ChannelRow &row, SquelchType to)
{
    row.codePosition = CodePositionAfterTypeChange(row.type, to, row.codePosition);
    row.type = to;
}

ChannelRecord CommitChannelRow(const ChannelRow &row, const BandContext &band)
{
    ChannelRecord record = row.original;
    // An untouched box keeps its bytes: a stored word whose frequency does not
    // fit the box's layout would otherwise be rewritten from a cut-off text.
    if (row.frequencyEdited) {
        if (const auto word = EncodeChannelFrequency(row.frequencyText, band)) {
            record.wordHigh = (*word)[0];
            record.wordLow = (*word)[1];
        }
    }
    record.flags = FlagsFor(row.enabled, row.type);
    if (row.type == SquelchType::Carrier)
        record.code = 1;
    else if (row.codePosition >= 0 && row.codePosition < listSize(row.type))
        record.code = static_cast<uint8_t>(row.codePosition + 1);
    // else: no entry shown for the stored byte, so it stays as it was.
    return record;
}

}  // namespace qtx
