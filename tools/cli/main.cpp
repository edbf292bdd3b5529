/*
 * Builds the qtx750-cli command table and hands argv to CommandLine::run, whose return value is
 * the exit status. Each CommandSpec row ties a name, its positional words in order and its options
 * to a handler from commands.h or radio_commands.h; row order is the order of the command list in
 * the overviews. fleet read spells out its -d option as a full OptionSpec because File always
 * names its value FILE. The stored settings are reached through one function that only the ports
 * and probe rows are handed.
 */
#include "cli_util.h"
#include "command_line.h"
#include "commands.h"
#include "radio_commands.h"

#include "fleet/fleet_manifest.h"
#include "fleet/fleet_runner.h"
#include "settings/settings.h"

#include <csignal>
#include <functional>
#include <optional>
#include <string>

using namespace qtx::cli;
using qtx::Settings;

namespace {

// One row per command: its words, its options and their help. A new option is
// one more row here and a look at the Invocation in the command. `settings`
// hands the run's stored settings to the commands that read them.
std::vector<CommandSpec> CommandTable(const std::function<Settings &()> &settings)
{
    // Shared positional rows: data is the FILE word of show, dump, set-band, set-channel, export,
    // import and WriteRow.
    const PositionalSpec data{"FILE",
                              "the data file: exactly 128 bytes, the radio's image (any other size is refused)"};
    const PositionalSpec csvFile{"CSV", "the channel list: Channel,Enabled,Frequency,Squelch,Code (, ; or tab)"};
    // The third field marks MANIFEST optional, so a fleet command given only --port words still
    // passes the positional count check.
    const PositionalSpec manifest{
        "MANIFEST", "a CSV file, one radio a line: port,file[,label][,baud] (a header may name them)", true};
    // A required flag: export and import fail in parse without --csv, with "--csv is required: the
    // channel list is a CSV file" and the usage line.
    const OptionSpec csv = Required(Flag({"csv"}, "the channel list is a CSV file"), "the channel list is a CSV file");

    // clang-format off
    return {
        {"new", "Writes a data file holding the start-up defaults.",
         {{"FILE", "the data file to write: the 128 bytes of the start-up image"}},
         {Flag({"force"}, "replaces a file that is already there")}, CmdNew},
        {"show", "Shows the system settings and the sixteen channels as the editors do.", {data},
         {Flag({"json"}, "prints JSON for scripts")}, CmdShow},
        {"dump", "Shows the 128 bytes as hex and text, sixteen to a line.", {data}, {}, CmdDump},
        {"bands", "Lists the bands: the index and the text set-band takes.", {}, {}, CmdBands},
        {"set-band", "Selects a band; every channel frequency is reset to the band's own.",
         {data, {"BAND", "a band index 0..5 or its text, as 'qtx750-cli bands' lists them"}}, {}, CmdSetBand},
        {"set-system", "Changes system fields as the system editor's OK does.", {data},
         {Value({"name"}, "TEXT", "the radio's name: up to 8 letters, digits or blanks"),
          Value({"cor"}, "High|Low", "the COR polarity"),
          Value({"scan-speed"}, "MS", "the scan speed, 10 ms apart (50, 50mS)"),
          Value({"ctcss-dwell"}, "MS", "the CTCSS dwell, 10 ms apart"),
          Value({"dcs-dwell"}, "MS", "the DCS dwell, 10 ms apart")},
         CmdSetSystem},
        {"set-channel",
         "Changes one channel. A changed channel's record is written as the channel editor's OK writes it (flags "
         "bits 4 to 7 cleared, code byte 1 for Carrier); unlike OK, the other fifteen records are left as they are, "
         "and so is the channel when the values given are the ones it holds.",
         {data, {"CHANNEL", "the channel, 1..16"}},
         {Value({"freq"}, "MHZ", "the receive frequency in MHz, cut down to the band's step"),
          Flag({"enable"}, "scans the channel"),
          Flag({"disable"}, "leaves the channel out of the scan"),
          Value({"squelch"}, "TYPE", "Carrier, CTCSS, DCS or INV DCS"),
          Value({"code"}, "TEXT", "an entry of the squelch type's list: 100.0, 023, ----")},
         CmdSetChannel},
        ReadRow(),
        WriteRow(data),
        {"ports", "Lists the serial devices, whether you may open each, and marks the programmer's port.", {}, {},
         [settings](const Invocation &words) { return CmdPorts(words, settings()); }},
        ProbeRow(settings),
        {"fleet write",
         "Writes many radios at once and verifies each: up to " + std::to_string(qtx::kFleetRadiosAtOnce)
             + " work together, the rest wait their turn; at most " + std::to_string(qtx::kFleetRadioLimit)
             + " a run. A failure stays with its radio.",
         {manifest},
         {Repeatable(Value({"port"}, "PORT", "a radio's port, with --same; once for each radio")),
          File({"same"}, "the data file every --port radio gets"),
          Value({"baud"}, "BAUD", "the line speed where the manifest names none (default 9600)"),
          File({"report"}, "writes the final table to FILE as CSV")},
         CmdFleetWrite},
        {"fleet read", "Reads many radios at once into a folder, <label or port>.QTX each.", {manifest},
         {Required(OptionSpec{{"d", "folder"}, ValueKind::File, "FOLDER", "the folder the images go to"},
                   "where the images go"),
          Repeatable(Value({"port"}, "PORT", "a radio's port, without a manifest; once for each radio")),
          File({"against"}, "compares every radio with this data file and names what differs"),
          Value({"baud"}, "BAUD", "the line speed where the manifest names none (default 9600)"),
          File({"report"}, "writes the final table to FILE as CSV")},
         CmdFleetRead},
        {"diff", "Names every shown value and byte that differs between two data files (status 1).",
         {{"A", "a data file"}, {"B", "another data file"}}, {}, CmdDiff},
        {"export", "Writes the sixteen channels as a CSV file.", {csvFile, data}, {csv}, CmdExport},
        {"import", "Applies a CSV channel list to a data file; one bad row refuses the whole list.", {csvFile, data},
         {csv, Flag({"dry-run"}, "prints what would change, as diff does, and writes nothing")}, CmdImport},
    };
    // clang-format on
}

}  // namespace

// The process exit status is whatever CommandLine::run returns: kExitOk or kExitBadInput from the
// parser, or the command's own status.
int main(int argc, char *argv[])
{
    // Under a file-size limit a write must fail with its reason (status 2),
    // not end the tool without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    // The stored settings, one instance for the run, made when a command first
    // asks for them: the data-file commands need neither them nor Qt.
    std::optional<Settings> settings;
    // The capture by reference holds because every call happens while run is executing, inside
    // main.
    const std::function<Settings &()> stored = [&settings]() -> Settings & {
        // EnsureApplication runs on every call, before the first Settings is built; later calls
        // reuse that one instance.
        EnsureApplication();
        if (!settings)
            settings.emplace();
        return *settings;
    };
    // The table and the CommandLine live only for this call.
    return CommandLine(CommandTable(stored)).run(argc, argv);
}
