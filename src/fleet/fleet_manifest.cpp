/*
 * Turns a fleet manifest, or a list of --port values, into a Fleet and then checks it.
 * ParseFleetManifest splits each line with SplitCsvLine and maps its fields to columns, either in
 * the default order or as a header line names them. It gathers every problem with its line number
 * rather than stopping at the first. FleetOfPorts builds the same Fleet from the command line, and
 * both cap the radio count through RefuseAboveLimit. CheckFleet then runs on either result: it
 * finds devices, labels and read targets that clash across radios, and loads each data file once
 * for every radio naming it.
 */
#include "fleet/fleet_manifest.h"

#include "image/data_file.h"
#include "image/text_lines.h"
#include "transfer/radio_protocol.h"

#include <algorithm>
#include <array>
#include <map>

namespace qtx {

namespace {

enum class Column { Port, File, Label, Baud };

struct ColumnName
{
    const char *name;
    Column column;
};

constexpr std::array<ColumnName, 4> kColumns{{
    {"port", Column::Port},
    {"file", Column::File},
    {"label", Column::Label},
    {"baud", Column::Baud},
}};

// Lowercases before comparing, so "Port" and "PORT" name the port column; returns a pointer into
// the static table, or null for any other name.
const ColumnName *ColumnNamed(const std::string &field)
{
    const std::string name = Lowered(field);
    for (const ColumnName &c : kColumns) {
        if (name == c.name)
            return &c;
    }
    return nullptr;
}

std::string LineNumbered(int line, const std::string &message)
{
    return "line " + std::to_string(line) + ": " + message;
}

// Where a radio came from, for messages: its manifest line or its --port.
std::string WhereIs(const FleetRadio &radio)
{
    return radio.line > 0 ? "line " + std::to_string(radio.line) : "--port " + radio.port;
}

// What is wrong with a line's quoting, as the manifest's problem list says it.
std::string QuotingProblem(const CsvLine &split)
{
    // badField is only used by the two field-level cases; an unclosed quote names no field.
    const std::string field = "field " + std::to_string(split.badField);
    const std::string fix = ": quote the whole field, with \"\" for each quote in it";
    switch (split.quoting) {
    case CsvQuoting::Good:
        break;
    case CsvQuoting::Unclosed:
        return "a quote is not closed";
    case CsvQuoting::TextAfterQuote:
        return field + " goes on after its closing quote" + fix;
    case CsvQuoting::QuoteInPlainField:
        return field + " has a quote but does not start with one" + fix;
    }
    // Reached for Good, after the switch's break, and for any value outside the enum; both give an
    // empty message.
    return {};
}

bool Skipped(const std::string &line)
{
    const std::string t = Trimmed(line);
    // The line is trimmed first, so one holding only spaces, or "   # note", is skipped too.
    return t.empty() || t[0] == '#';
}

// A file name a label may become: no folder separators, nothing hidden, nothing unprintable.
bool FitsFileName(const std::string &label)
{
    // Called only with a non-empty label, so label[0] exists; any leading '.', as in ".lobby", is
    // refused, not only "." and "..".
    if (label == "." || label == ".." || label[0] == '.')
        return false;
    return std::none_of(label.begin(), label.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        // The cast keeps bytes above 0x7F, such as UTF-8 letters, from reading as negative, so
        // they pass while controls and DEL do not.
        return u < 0x20 || u == 0x7F || c == '/' || c == '\\';
    });
}

// Refuses a fleet of more radios than one run takes: its other problems would
// be as many, so the count is the one problem told.
void RefuseAboveLimit(Fleet &fleet, const char *named)
{
    // Exactly kFleetRadioLimit radios is still accepted; one more refuses the fleet.
    if (fleet.radios.size() <= kFleetRadioLimit)
        return;
    fleet.problems = {std::string(named) + " " + std::to_string(fleet.radios.size())
                      + " radios, but a fleet takes at most " + std::to_string(kFleetRadioLimit)
                      + ": split them into several runs"};
    // With the radios cleared, a later CheckFleet has nothing to open or load.
    fleet.radios.clear();
}

}  // namespace

std::string FleetRadioName(const FleetRadio &radio)
{
    return radio.label.empty() ? radio.port : radio.label;
}

std::string FleetFileName(const FleetRadio &radio)
{
    std::string name = radio.label;
    // A label is used unchanged; CheckFleet refuses, for a read, a label that cannot be a file
    // name.
    if (name.empty()) {
        name = radio.port;
        if (name.compare(0, 5, "/dev/") == 0)
            name.erase(0, 5);
        std::replace(name.begin(), name.end(), '/', '-');
        // A backslash becomes '-' as well, so a port setting cannot carry a folder into the file
        // name.
        std::replace(name.begin(), name.end(), '\\', '-');
    }
    return name + ".QTX";
}

Fleet ParseFleetManifest(const std::string &text, FleetAction action)
{
    Fleet fleet;
    const std::vector<std::string> lines = TextLines(text);

    // The order used when the first line is not a header: port,file,label,baud.
    std::vector<Column> columns{Column::Port, Column::File, Column::Label, Column::Baud};
    char separator = ',';
    // True until the first line that is neither blank nor a comment has been handled, whether it
    // proved a header, data or bad quoting.
    bool first = true;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const int line = int(n) + 1;
        if (Skipped(lines[n]))
            continue;
        if (first) {
            // The first line sets the separator: spreadsheets in some languages write ';'.
            for (char candidate : {',', ';', '\t'}) {
                if (lines[n].find(candidate) != std::string::npos) {
                    separator = candidate;
                    break;
                }
            }
        }
        CsvLine split = SplitCsvLine(lines[n], separator);
        if (split.quoting != CsvQuoting::Good) {
            fleet.problems.push_back(LineNumbered(line, QuotingProblem(split)));
            // A first line with bad quoting uses up the header's chance, so the lines after it are
            // read in the default column order.
            first = false;
            continue;
        }
        std::vector<std::string> &fields = split.fields;
        if (first) {
            first = false;
            // Only the first field decides: "port,file" is a header, while "3,a.QTX" falls through
            // and becomes the first radio.
            if (ColumnNamed(fields.front())) {
                columns.clear();
                for (const std::string &field : fields) {
                    const ColumnName *named = ColumnNamed(field);
                    // A bad name is reported and left out of the column list; any such problem
                    // already makes the fleet not ok.
                    if (!named) {
                        fleet.problems.push_back(LineNumbered(
                            line, "unknown column '" + field + "': the columns are port, file, label and baud"));
                        continue;
                    }
                    if (std::find(columns.begin(), columns.end(), named->column) != columns.end()) {
                        fleet.problems.push_back(LineNumbered(line, "column '" + field + "' named twice"));
                        continue;
                    }
                    columns.push_back(named->column);
                }
                // Without a port column every data line is still parsed, and each then reports "no
                // port".
                if (std::find(columns.begin(), columns.end(), Column::Port) == columns.end())
                    fleet.problems.push_back(LineNumbered(line, "the header names no 'port' column"));
                // A read needs no file column; a radio without a file simply has no image to
                // compare with.
                if (action == FleetAction::Write
                    && std::find(columns.begin(), columns.end(), Column::File) == columns.end())
                    fleet.problems.push_back(LineNumbered(line, "the header names no 'file' column"));
                // A header line yields no radio.
                continue;
            }
        }

        // Spreadsheets end short rows with empty fields: those are no extra columns.
        while (fields.size() > columns.size() && fields.back().empty())
            fields.pop_back();
        // A row of "3,a.QTX,,,," against four columns trims to four fields and passes; a non-empty
        // fifth field is an error.
        if (fields.size() > columns.size()) {
            fleet.problems.push_back(LineNumbered(line,
                                                  std::to_string(fields.size()) + " fields, but the manifest has "
                                                      + std::to_string(columns.size()) + " columns"));
            continue;
        }
        FleetRadio radio;
        radio.line = line;
        bool usable = true;
        // There are never more fields than columns here, so columns[i] exists; columns left off a
        // short row keep FleetRadio's defaults, such as baud 0.
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::string &field = fields[i];
            switch (columns[i]) {
            case Column::Port:
                radio.port = field;
                break;
            case Column::File:
                radio.file = field;
                break;
            case Column::Label:
                radio.label = field;
                break;
            case Column::Baud:
                // An empty baud cell keeps 0, the run's line speed.
                if (field.empty())
                    break;
                if (const std::optional<int> baud = ParseStandardBaudRate(field)) {
                    radio.baud = *baud;
                } else {
                    fleet.problems.push_back(LineNumbered(
                        line, "baud '" + field + "' is not a line speed: give " + StandardBaudRatesText()));
                    // Parsing goes on after a bad baud so that the port and file checks below also
                    // report on this line.
                    usable = false;
                }
                break;
            }
        }
        if (radio.port.empty()) {
            fleet.problems.push_back(LineNumbered(line, "no port"));
            usable = false;
        }
        if (action == FleetAction::Write && radio.file.empty()) {
            fleet.problems.push_back(LineNumbered(line, "no file: a write needs the data file for each radio"));
            usable = false;
        }
        // A line with a problem adds no radio, but its problems stay, so the fleet is refused
        // anyway.
        if (usable)
            fleet.radios.push_back(radio);
    }
    // This happens only when nothing else was reported, for example a manifest of comments alone
    // or a header with no rows.
    if (fleet.radios.empty() && fleet.problems.empty())
        fleet.problems.push_back("the manifest names no radio");
    // Over the limit, this replaces every problem collected so far with the one count message.
    RefuseAboveLimit(fleet, "the manifest names");
    return fleet;
}

Fleet FleetOfPorts(const std::vector<std::string> &ports, const std::string &file)
{
    Fleet fleet;
    // Duplicate ports are not looked for here; CheckFleet finds them.
    for (const std::string &port : ports) {
        FleetRadio radio;
        radio.port = port;
        radio.file = file;
        fleet.radios.push_back(radio);
    }
    if (fleet.radios.empty())
        fleet.problems.push_back("no radio: give --port once for each radio");
    RefuseAboveLimit(fleet, "the command line names");
    return fleet;
}

void CheckFleet(Fleet &fleet, FleetAction action, const FleetCheckOptions &options)
{
    // These maps point into fleet.radios, which is not resized during the loop, so the pointers
    // hold for the whole check.
    std::map<std::string, const FleetRadio *> devices;
    std::map<std::string, const FleetRadio *> labels;
    std::map<std::string, const FleetRadio *> targets;
    // The key is the path as written, so "a.QTX" and "./a.QTX" are read as two files.
    std::map<std::string, DataFileResult<MemoryImage>> loaded;  // by path: each file is read once

    for (FleetRadio &radio : fleet.radios) {
        const std::string where = WhereIs(radio);
        // Without deviceOf the port text itself is the device, so "1" and "/dev/ttyS0" would not
        // be seen as one port.
        const std::string device = options.deviceOf ? options.deviceOf(radio.port) : radio.port;
        if (device.empty()) {
            fleet.problems.push_back(where + ": '" + radio.port
                                     + "' names no serial port: give 1 to 8 or a device such as /dev/ttyUSB0");
        } else if (const auto [it, fresh] = devices.emplace(device, &radio); !fresh) {
            const FleetRadio &earlier = *it->second;
            fleet.problems.push_back(where + ": port " + radio.port + " is named twice, first on "
                                     + (earlier.line > 0 ? "line " + std::to_string(earlier.line) : "the command line")
                                     + (earlier.port != radio.port ? " as " + earlier.port : ""));
        }

        if (!radio.label.empty()) {
            // Labels are vetted as file names only for a read, where the label names the file
            // written; on a write a label only names the radio.
            if (action == FleetAction::Read && !FitsFileName(radio.label))
                fleet.problems.push_back(where + ": label '" + radio.label
                                         + "' cannot name a file: no '/', '\\', control characters or leading '.'");
            // Labels are compared exactly, so "Lobby" and "lobby" are two labels even though, on a
            // read, their target files clash below.
            if (const auto [it, fresh] = labels.emplace(radio.label, &radio); !fresh)
                fleet.problems.push_back(where + ": label '" + radio.label + "' is used twice, first on "
                                         + WhereIs(*it->second));
        }
        if (action == FleetAction::Read) {
            const std::string target = FleetFileName(radio);
            // Lowercased, so targets that differ only in case clash, as they would be one file on
            // a case-insensitive file system; an unlabelled "/dev/ttyUSB0" also clashes with a
            // radio labelled "ttyUSB0".
            if (const auto [it, fresh] = targets.emplace(Lowered(target), &radio); !fresh)
                fleet.problems.push_back(where + ": would read into " + target + " as " + WhereIs(*it->second)
                                         + " does: give each radio its own label");
        }

        // With no file, path stays empty and hasImage false; for a read, the radio's bytes are
        // then compared with nothing.
        if (radio.file.empty())
            continue;
        radio.path = radio.file;
        // Only a leading '/' counts as absolute; any other name is joined to the manifest's
        // folder.
        if (!options.baseFolder.empty() && radio.file[0] != '/')
            radio.path = options.baseFolder + "/" + radio.file;
        auto found = loaded.find(radio.path);
        if (found == loaded.end())
            found = loaded.emplace(radio.path, ReadDataFile(radio.path)).first;
        const DataFileResult<MemoryImage> &file = found->second;
        if (!file) {
            fleet.problems.push_back(where + ": " + radio.file + ": " + file.detail());
            continue;
        }
        // Each radio keeps its own copy of the image, so radios sharing one file are each given
        // it.
        radio.image = file.value();
        radio.hasImage = true;
    }
}

}  // namespace qtx
