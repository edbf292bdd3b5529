#include "command_line.h"
#include "commands.h"

#include <csignal>

using namespace qtx::cli;

namespace {

// One row per command: its words, its options and their help. A new option is
// one more row here and a look at the Invocation in the command.
std::vector<CommandSpec> commandTable()
{
    const PositionalSpec data{"FILE", "the data file (its first 128 bytes are the image)"};
    const PositionalSpec csvFile{"CSV", "the channel list: Channel,Enabled,Frequency,Squelch,Code (, ; or tab)"};
    const OptionSpec port = required(value({"port"}, "PORT", "the serial port: 1..8 for COM1..COM8, or a device"),
                                     "1..8 or a device such as /dev/ttyUSB0");
    const OptionSpec baud =
        value({"baud"}, "BAUD", "the line speed, 9600 unless the cable needs another: 300 ... 115200");
    const OptionSpec trace = file({"trace"}, "writes every byte on the line, timed, to FILE");
    const PositionalSpec manifest{"MANIFEST",
                                  "a CSV file, one radio a line: port,file[,label][,baud] (a header may name them)",
                                  true};
    const OptionSpec csv = required(flag({"csv"}, "the channel list is a CSV file"), "the channel list is a CSV file");

    return {
        {"new", "Writes a data file holding the start-up defaults.", {data},
         {flag({"force"}, "replaces a file that is already there")}, cmdNew},
        {"show", "Shows the system settings and the sixteen channels as the editors do.", {data},
         {flag({"json"}, "prints JSON for scripts")}, cmdShow},
        {"dump", "Shows the 128 bytes as hex and text, sixteen to a line.", {data}, {}, cmdDump},
        {"bands", "Lists the bands: the index and the text set-band takes.", {}, {}, cmdBands},
        {"set-band", "Selects a band; every channel frequency is reset to the band's own.",
         {data, {"BAND", "a band index 0..5 or its text, as 'qtx750-cli bands' lists them"}}, {}, cmdSetBand},
        {"set-system", "Changes system fields as the system editor's OK does.", {data},
         {value({"name"}, "TEXT", "the radio's name: up to 8 letters, digits or blanks"),
          value({"cor"}, "High|Low", "the COR polarity"),
          value({"scan-speed"}, "MS", "the scan speed, 10 ms apart (50, 50mS)"),
          value({"ctcss-dwell"}, "MS", "the CTCSS dwell, 10 ms apart"),
          value({"dcs-dwell"}, "MS", "the DCS dwell, 10 ms apart")},
         cmdSetSystem},
        {"set-channel", "Changes one channel as the channel editor's OK does.",
         {data, {"CHANNEL", "the channel, 1..16"}},
         {value({"freq"}, "MHZ", "the receive frequency in MHz, cut down to the band's step"),
          flag({"enable"}, "scans the channel"),
          flag({"disable"}, "leaves the channel out of the scan"),
          value({"squelch"}, "TYPE", "Carrier, CTCSS, DCS or INV DCS"),
          value({"code"}, "TEXT", "an entry of the squelch type's list: 100.0, 023, ----")},
         cmdSetChannel},
        {"read", "Reads the radio's image into a data file.", {},
         {port, baud, trace, required(file({"o", "output"}, "the data file to write"), "where the radio's image goes"),
          flag({"raw"}, "a blank radio (no band set): writes its 128 bytes to -o all the same; the status stays 1")},
         cmdRead},
        {"write", "Sends a data file's image to the radio.", {data},
         {port, baud, trace, flag({"verify"}, "reads the radio back and names every byte that differs")}, cmdWrite},
        {"ports", "Lists the serial devices, whether you may open each, and marks the programmer's port.", {}, {},
         cmdPorts},
        {"probe", "Finds out step by step why the radio does or does not answer; sends only the read command.", {},
         {value({"port"}, "PORT", "the serial port: 1..8 for COM1..COM8, or a device (default: the programmer's)"),
          file({"o", "output"}, "keeps the radio's image in FILE when all of it came")},
         cmdProbe},
        {"fleet write",
         "Writes many radios at once, one worker per port, and verifies each; a failure stays with its radio.",
         {manifest},
         {repeatable(value({"port"}, "PORT", "a radio's port, with --same; once for each radio")),
          file({"same"}, "the data file every --port radio gets"),
          value({"baud"}, "BAUD", "the line speed where the manifest names none (default 9600)"),
          file({"report"}, "writes the final table to FILE as CSV")},
         cmdFleetWrite},
        {"fleet read", "Reads many radios at once into a folder, <label or port>.QTX each.", {manifest},
         {required(OptionSpec{{"d", "folder"}, ValueKind::File, "FOLDER", "the folder the images go to"},
                   "where the images go"),
          repeatable(value({"port"}, "PORT", "a radio's port, without a manifest; once for each radio")),
          file({"against"}, "compares every radio with this data file and names what differs"),
          value({"baud"}, "BAUD", "the line speed where the manifest names none (default 9600)"),
          file({"report"}, "writes the final table to FILE as CSV")},
         cmdFleetRead},
        {"diff", "Names every shown value and byte that differs between two data files (status 1).",
         {{"A", "a data file"}, {"B", "another data file"}}, {}, cmdDiff},
        {"export", "Writes the sixteen channels as a CSV file.", {csvFile, data}, {csv}, cmdExport},
        {"import", "Applies a CSV channel list to a data file; one bad row refuses the whole list.", {csvFile, data},
         {csv, flag({"dry-run"}, "prints what would change, as diff does, and writes nothing")}, cmdImport},
    };
}

}  // namespace

int main(int argc, char *argv[])
{
    // Under a file-size limit a write must fail with its reason (status 2),
    // not end the tool without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    return CommandLine(commandTable()).run(argc, argv);
}
