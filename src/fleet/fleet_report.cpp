/*
 * Turns the radios and their FleetStatus snapshots into text: live progress lines while a run goes
 * on, and at the end an aligned table, a CSV copy and a one-line summary. Radios and statuses are
 * paired by index, and each function stops at the shorter of the two lists. The progress lines
 * take their wording from FleetActivity. The table and the CSV share FleetReportFile for the file
 * column and FleetResultWord for the result.
 */
#include "fleet/fleet_report.h"

#include "image/text_lines.h"
#include "transfer/radio_protocol.h"

#include <algorithm>
#include <cstdio>

namespace qtx {

namespace {

std::string Seconds(double seconds)
{
    char text[32];
    // One decimal place: 2.44 seconds gives "2.4".
    std::snprintf(text, sizeof text, "%.1f", seconds);
    return text;
}

std::string Padded(std::string text, std::size_t width)
{
    // Text longer than the width is never cut; it pushes that row's later cells along.
    if (text.size() < width)
        text.resize(width, ' ');
    return text;
}

std::string Verified(const FleetStatus &status)
{
    // For example "125/" followed by kImageSize when three bytes differed.
    return std::to_string(status.verifiedBytes) + "/" + std::to_string(kImageSize);
}

// Rows of cells, the columns padded to their widest cell; the last column is not padded.
std::string Aligned(const std::vector<std::vector<std::string>> &rows)
{
    std::vector<std::size_t> widths;
    for (const auto &row : rows) {
        // Widths grow to the longest row, so rows of different lengths still line up on the
        // columns they share.
        widths.resize(std::max(widths.size(), row.size()), 0);
        for (std::size_t i = 0; i < row.size(); ++i)
            widths[i] = std::max(widths[i], row[i].size());
    }
    std::string out;
    for (const auto &row : rows) {
        std::string line;
        for (std::size_t i = 0; i < row.size(); ++i)
            line += i + 1 < row.size() ? Padded(row[i], widths[i]) + "  " : row[i];
        // Trimming means an empty CAUSE cell does not leave the padding and gap of the SECONDS
        // cell at the line's end.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out += line + "\n";
    }
    return out;
}

}  // namespace

std::string FleetActivity(const FleetStatus &status)
{
    if (status.result != FleetResult::Running) {
        const std::string word = FleetResultWord(status.result);
        // A radio that ended with an empty cause, as an ok one does, shows the word alone, "ok".
        return status.cause.empty() ? word : word + ": " + status.cause;
    }
    switch (status.phase) {
    case FleetPhase::Waiting:
        return "waiting";
    case FleetPhase::Opening:
        return "opening the port";
    case FleetPhase::Writing:
        // A progress of 0 means no progress has come since the phase began, so only the command is
        // reported.
        return status.progress == 0
            ? "writing: command sent"
            : "writing block " + std::to_string(status.progress) + "/" + std::to_string(kBlockCount);
    case FleetPhase::Verifying:
        return status.progress == 0
            ? "verifying: command sent"
            : "verifying byte " + std::to_string(status.progress) + "/" + std::to_string(kImageSize);
    case FleetPhase::Reading:
        return status.progress == 0
            ? "reading: command sent"
            : "reading byte " + std::to_string(status.progress) + "/" + std::to_string(kImageSize);
    case FleetPhase::Finished:
        break;
    }
    // Reached for the Finished phase, or any other value, while the result is still Running.
    return "finished";
}

std::vector<std::string> FleetProgressLines(const std::vector<FleetRadio> &radios,
                                            const std::vector<FleetStatus> &statuses)
{
    // Widths are taken from every radio, including any beyond the number of statuses.
    std::size_t portWidth = 0;
    std::size_t labelWidth = 0;
    for (const FleetRadio &radio : radios) {
        portWidth = std::max(portWidth, radio.port.size());
        labelWidth = std::max(labelWidth, radio.label.size());
    }
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < radios.size() && i < statuses.size(); ++i) {
        std::string line = Padded(radios[i].port, portWidth) + "  ";
        // The label column is left out whole when no radio has a label.
        if (labelWidth > 0)
            line += Padded(radios[i].label, labelWidth) + "  ";
        char seconds[32];
        // %5.1f right-aligns the time: 2.4 seconds reads "  2.4 s  ", so the activities start in
        // one column.
        std::snprintf(seconds, sizeof seconds, "%5.1f s  ", statuses[i].seconds);
        lines.push_back(line + seconds + FleetActivity(statuses[i]));
    }
    return lines;
}

std::string FleetReportFile(const FleetRadio &radio, FleetAction action)
{
    // For a read this is the file the radio's bytes go into, not the reference file the manifest
    // named.
    return action == FleetAction::Write ? radio.file : FleetFileName(radio);
}

std::string FleetTable(const std::vector<FleetRadio> &radios, const std::vector<FleetStatus> &statuses,
                       FleetAction action)
{
    std::vector<std::vector<std::string>> rows{{"PORT", "LABEL", "FILE", "RESULT", "VERIFIED", "SECONDS", "CAUSE"}};
    for (std::size_t i = 0; i < radios.size() && i < statuses.size(); ++i) {
        const FleetStatus &s = statuses[i];
        // The table shows "-" for a missing label, while the CSV leaves the cell empty.
        rows.push_back({radios[i].port, radios[i].label.empty() ? "-" : radios[i].label,
                        FleetReportFile(radios[i], action), FleetResultWord(s.result), Verified(s), Seconds(s.seconds),
                        s.cause});
    }
    return Aligned(rows);
}

std::string FleetCsv(const std::vector<FleetRadio> &radios, const std::vector<FleetStatus> &statuses,
                     FleetAction action)
{
    std::string out = "port,label,file,result,verified_bytes,seconds,cause,backup\n";
    for (std::size_t i = 0; i < radios.size() && i < statuses.size(); ++i) {
        const FleetStatus &s = statuses[i];
        const std::vector<std::string> cells{radios[i].port,
                                             radios[i].label,
                                             FleetReportFile(radios[i], action),
                                             FleetResultWord(s.result),
                                             std::to_string(s.verifiedBytes),
                                             Seconds(s.seconds),
                                             s.cause,
                                             s.backup};
        for (std::size_t c = 0; c < cells.size(); ++c)
            out += (c ? "," : "") + CsvField(cells[c]);
        out += "\n";
    }
    return out;
}

std::string FleetSummary(const std::vector<FleetStatus> &statuses, FleetAction action)
{
    int ok = 0, failed = 0, differs = 0, stopped = 0;
    for (const FleetStatus &s : statuses) {
        ok += s.result == FleetResult::Ok;
        // A radio still Running when the summary is made counts as failed.
        failed += s.result == FleetResult::Failed || s.result == FleetResult::Running;
        differs += s.result == FleetResult::Differs;
        stopped += s.result == FleetResult::Stopped;
    }
    // Five ok of eight, three failed, gives "5 of 8 radios written and verified; 3 failed."; a
    // single radio reads "radio".
    std::string out = std::to_string(ok) + " of " + std::to_string(statuses.size()) + " radio"
        + (statuses.size() == 1 ? "" : "s") + (action == FleetAction::Write ? " written and verified" : " read");
    if (failed)
        out += "; " + std::to_string(failed) + " failed";
    if (differs)
        out += "; " + std::to_string(differs) + " differ from the reference";
    if (stopped)
        out += "; " + std::to_string(stopped) + " stopped";
    return out + ".";
}

bool FleetSucceeded(const std::vector<FleetStatus> &statuses)
{
    // An empty list counts as succeeded.
    return std::all_of(statuses.begin(), statuses.end(),
                       [](const FleetStatus &s) { return s.result == FleetResult::Ok; });
}

}  // namespace qtx
