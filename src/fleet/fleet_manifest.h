#pragma once

// A fleet: many radios, each on its own port, programmed in one run. The
// manifest says which radio gets which image; everything in it is checked
// before the first byte goes out. Plain C++.
#include "image/memory_image.h"

#include <functional>
#include <string>
#include <vector>

namespace qtx {

enum class FleetAction { Write, Read };

// One radio of a fleet.
struct FleetRadio
{
    int line = 0;       // its manifest line; 0 when it came from the command line
    std::string port;   // as written: "3", "/dev/ttyUSB0"
    std::string file;   // the data file as written; may be empty for a read
    std::string label;  // may be empty
    int baud = 0;       // 0: the run's line speed
    std::string path;   // `file` as opened (taken from the manifest's folder when relative)
    MemoryImage image;  // the file's image, once checked: what a write sends, what a read is compared with
    bool hasImage = false;
};

// The name a radio goes by in messages and reports: its label, or its port.
std::string FleetRadioName(const FleetRadio &radio);

// The data file a fleet read writes for `radio`: "<label or port>.QTX", where a
// port loses its leading "/dev/" and any other '/' becomes '-'
// ("/dev/ttyUSB0" -> "ttyUSB0.QTX", "/dev/pts/3" -> "pts-3.QTX").
std::string FleetFileName(const FleetRadio &radio);

// The most radios one fleet takes. A site has tens; a manifest far longer is
// most likely a mistake, and would hold the run's memory and the terminal for
// a long time before the first radio's table.
constexpr std::size_t kFleetRadioLimit = 256;

// A fleet being assembled: its radios and, when anything is wrong, every
// problem found, each a line of its own ("line 4: port 3 is named twice, first
// on line 2"). A fleet with problems is refused whole.
struct Fleet
{
    std::vector<FleetRadio> radios;
    std::vector<std::string> problems;
    bool ok() const { return problems.empty(); }
};

// Reads manifest text: one radio a line, the columns port,file,label,baud
// separated by ',' (or ';' or a tab, as the first line has them); label and
// baud may be left out. A first line whose first field is a column name
// ("port") is a header naming the columns in its own order. Blank lines and
// lines starting with '#' are skipped; fields may be quoted, as spreadsheets
// write them. A write needs a file on every line. More than kFleetRadioLimit
// radios are refused with that one problem.
Fleet ParseFleetManifest(const std::string &text, FleetAction action);

// The command line's short form: one file (or none, for a read) for every
// port; refused above kFleetRadioLimit ports, as a manifest is.
Fleet FleetOfPorts(const std::vector<std::string> &ports, const std::string &file);

struct FleetCheckOptions
{
    // Relative file names are taken from this folder (the manifest's own); empty: as they are.
    std::string baseFolder;
    // The device a port names, empty when it names none. Two ports naming one
    // device are one port named twice ("1" and "/dev/ttyS0").
    std::function<std::string(const std::string &port)> deviceOf;
};

// Checks a parsed fleet and loads its files; problems are added to
// `fleet.problems`. Every port names a device and no device comes twice;
// labels are unique and, for a read, fit for a file name, and no two radios
// read into one file; every file is a usable 128-byte image (a file named on
// many lines is read once).
void CheckFleet(Fleet &fleet, FleetAction action, const FleetCheckOptions &options);

}  // namespace qtx
