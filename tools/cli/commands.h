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
int CmdNew(const Invocation &args);
int CmdShow(const Invocation &args);
int CmdDump(const Invocation &args);
int CmdBands(const Invocation &args);
int CmdSetBand(const Invocation &args);
int CmdSetSystem(const Invocation &args);
int CmdSetChannel(const Invocation &args);
// read, write and probe are in radio_commands.h.
int CmdPorts(const Invocation &args, const Settings &settings);
int CmdDiff(const Invocation &args);
int CmdExport(const Invocation &args);
int CmdImport(const Invocation &args);
int CmdFleetWrite(const Invocation &args);
int CmdFleetRead(const Invocation &args);

}  // namespace qtx::cli
