#pragma once

#include "command_line.h"

namespace qtx {
class Settings;
}

namespace qtx::cli {

// Exit statuses: 0 success, 1 the radio or the line failed (a port that will
// not open included; or files differ), 2 bad arguments or files.
constexpr int kExitOk = 0;
constexpr int kExitRadio = 1;
constexpr int kExitDiffer = 1;
constexpr int kExitBadInput = 2;

// Each command prints its own messages; bad input goes to stderr with status 2
// and leaves every file as it was. The words are already checked against the
// command's row in main.cpp.
int cmdNew(const Invocation &args);
int cmdShow(const Invocation &args);
int cmdDump(const Invocation &args);
int cmdBands(const Invocation &args);
int cmdSetBand(const Invocation &args);
int cmdSetSystem(const Invocation &args);
int cmdSetChannel(const Invocation &args);
// read, write and probe are in radio_commands.h.
int cmdPorts(const Invocation &args, const Settings &settings);
int cmdDiff(const Invocation &args);
int cmdExport(const Invocation &args);
int cmdImport(const Invocation &args);
int cmdFleetWrite(const Invocation &args);
int cmdFleetRead(const Invocation &args);

}  // namespace qtx::cli
