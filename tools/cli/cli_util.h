#pragma once

// What the data-file commands share: reading the command line, loading and
// saving images, and the texts a channel shows.
#include "commands.h"

#include "image/channel_record.h"
#include "image/data_file.h"
#include "image/image_text.h"
#include "image/memory_image.h"

#include <atomic>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qtx::cli {

// Thrown for anything the user typed or pointed us at that we cannot use;
// the command line turns it into its message on stderr and status 2.
struct BadInput
{
    std::string message;
    std::string usage = {};  // the usage line, when the command line itself was wrong
};

// Text that came from a file or a radio, made safe to print: control
// characters (0x00-0x1F, 0x7F, and C1 0x80-0x9F, alone or as UTF-8) are shown
// as \x1B and \u009B, so an escape sequence in a CSV field or a label cannot
// drive the terminal. The rest, UTF-8 or not, is left as it is. The human
// output escapes always, so a log replayed later is as safe as the terminal.
std::string Shown(const std::string &text);

// "qtx750-cli: MESSAGE" on stderr, and the usage line when there is one; the
// message passes through Shown, as it may quote a file's text.
void PrintBadInput(const BadInput &bad);

// Set by Ctrl+C (or SIGTERM) while a StopSignals is alive: a transfer that
// reads it finishes the block it is in and stops.
std::atomic<bool> &StopFlag();

// For as long as it lives, the first Ctrl+C (or SIGTERM) sets StopFlag()
// instead of ending the program; a second one ends it at once, as it would
// without this. The flag is cleared when it is made.
struct StopSignals
{
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;
};

// QSerialPort, Delay and the stored settings need an application object; the
// data-file commands need no Qt at all, so only the commands that do make one.
void EnsureApplication();

// A plain decimal number low..high; anything else is bad input naming `what`.
int ParseInteger(const std::string &text, int low, int high, const std::string &what);

// A data file's image; a file the core refuses (missing, not exactly 128
// bytes, an unusable image) is bad input naming the path and the reason.
MemoryImage LoadImage(const std::string &path);

// A data file read to be changed and written back by this command: its lock
// is held until the change is dropped (DataFileChange). Refused as LoadImage.
DataFileChange BeginChange(const std::string &path);

// Writes the changed image back; a refusal (the file changed meanwhile, or it
// cannot be written) is bad input naming the path and the reason.
void CommitChange(const DataFileChange &change, const MemoryImage &image);

// The same, but an unusable image's bytes are handed back, to be shown.
MemoryImage LoadBytes(const std::string &path);

// Refuses, before anything is sent, an output image path that cannot be
// written: no such folder, a folder, or what CheckWritable refuses.
void CheckImageTarget(const std::string &path);

// Writes an image that came from the radio to `path`; a failure is bad input
// beginning with `whatCame` ("the image was received but ...").
void SaveReceived(const std::string &path, const MemoryImage &image, const std::string &whatCame);

// The device a port names, with links followed, so "1" and "/dev/ttyS0", or
// /dev/serial/by-id/... and the /dev/ttyUSB0 it points at, count as one port;
// empty when the port names no device.
std::string DeviceKey(const std::string &port);

// The band context of a loaded image (a divider of 0 is bad input).
BandContext BandOf(const MemoryImage &image);

// Writes a data file through a temporary file and a rename.
void SaveImage(const std::string &path, const MemoryImage &image);

// Writes a text file the same way: the old file stays whole until the new one is complete.
void SaveText(const std::string &path, const std::string &text);

// The whole content of a small text file (at most `limit` bytes); `what` names
// the kind of file in a refusal ("... is a named pipe, not a channel list").
std::string LoadText(const std::string &path, std::size_t limit, const std::string &what);

// True when both paths name one existing file (links and "./" spellings
// included), or the same place for a file that is not there yet.
bool SameFile(const std::string &a, const std::string &b);

// The tool never writes over its own files: bad input when `target` is the
// same file (SameFile) as one of `others`, given as {role, path} pairs
// ("data file", "SITE.QTX"). `what` names the output ("CSV", "trace").
void RefuseWritingOver(const std::string &target, const std::string &what,
                       const std::vector<std::pair<std::string, std::string>> &others);

// Bad input when `target` loads as a data file, or is any regular file of
// exactly 128 bytes that `isOwnOutput` does not take for this command's own
// text (a blank radio's copy has divider 0 and loads as no image): text (a
// CSV, a trace) is never written over a radio's image, as a swapped pair of
// names would.
void RefuseTextOverDataFile(const std::string &target, const std::string &what,
                            const std::function<bool(const std::string &)> &isOwnOutput);

// Bad input when a write of `path` would be refused (a read-only file or
// folder, a pipe, a device, a folder), said before any work is done.
void CheckWritable(const std::string &path, const std::string &what);

// Makes the folder `path` with every folder above it that is missing (bad
// input when one cannot be made). Until keep() is called, the folders it made
// are taken away again when it goes, so a command refused after making them
// leaves nothing behind. Names are used as bytes, whatever their encoding.
class MadeFolders
{
public:
    explicit MadeFolders(const std::string &path);
    ~MadeFolders();
    MadeFolders(const MadeFolders &) = delete;
    MadeFolders &operator=(const MadeFolders &) = delete;

    void keep() { m_made.clear(); }

private:
    std::vector<std::string> m_made;  // outermost first
};

// The folder part of `path` as an absolute path, its bytes kept: "/a/b" of
// "b/x.csv" run in /a.
std::string AbsoluteFolderOf(const std::string &path);

// Prints one line per shown value and byte that differs from `a` to `b`, as diff does.
void PrintDifferences(const MemoryImage &a, const BandContext &bandA, const MemoryImage &b, const BandContext &bandB);

// The squelch type of one of its four list texts, matched exactly or with
// letter case ignored.
std::optional<SquelchType> SquelchTypeOf(const std::string &text, bool ignoreCase = false);

// Whether cutting `typed` down to the channel step gave another value (`shown`,
// the text the box shows), so the tool says so: "460.0130 → 460.01250".
bool IsCutDown(const std::string &typed, const std::string &shown);

// A frequency typed outside the window is a plain decimal number ("155.225");
// the editor's box cannot hold anything else either.
bool IsPlainFrequency(const std::string &text);

}  // namespace qtx::cli
