#pragma once

#include <string>
#include <vector>

namespace qtx::cli {

using Args = std::vector<std::string>;  // the words after the command name

// Exit statuses: 0 success, 1 the radio failed (or files differ), 2 bad input.
constexpr int kExitOk = 0;
constexpr int kExitRadio = 1;
constexpr int kExitDiffer = 1;
constexpr int kExitBadInput = 2;

// Each command prints its own messages; bad input goes to stderr with status 2
// and leaves every file as it was.
int cmdNew(const Args &args);
int cmdShow(const Args &args);
int cmdDump(const Args &args);
int cmdSetBand(const Args &args);
int cmdSetSystem(const Args &args);
int cmdSetChannel(const Args &args);
int cmdRead(const Args &args);
int cmdWrite(const Args &args);
int cmdDiff(const Args &args);
int cmdExport(const Args &args);
int cmdImport(const Args &args);

}  // namespace qtx::cli
