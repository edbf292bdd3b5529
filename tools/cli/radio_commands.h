#pragma once

// read, write and probe: what the tool says of a radio it drives through a
// radio session. The tool hands them the serial port and the terminal; a test
// hands them the scripted radio and buffers of its own, and reads the same
// words on the radio's virtual clock.
#include "command_line.h"

#include "link/radio_line.h"
#include "settings/settings.h"

#include <QString>

#include <atomic>
#include <cstdio>
#include <functional>

namespace qtx::cli {

// Where a radio command says what it says, and where it keeps its copies.
struct Console
{
    std::FILE *out = stdout;
    std::FILE *err = stderr;
    // A bar on `err` while a transfer runs: only where someone watches it.
    bool showProgress = false;
    // The folder for the copies of the images read and written; empty: the user's.
    QString backupFolder;
    // Set (by Ctrl+C) to have a write finish the block it is in and stop.
    const std::atomic<bool> *stop = nullptr;
};

// The terminal the tool was started from: stdout, stderr, and the bar when
// stderr is a terminal.
Console TerminalConsole();

// The commands on `line`, which they open at the port and speed typed when it
// is closed. Each returns the exit status; bad input throws BadInput before
// anything is sent.
int ReadCommand(const Invocation &words, RadioLine &line, const Console &console);
int WriteCommand(const Invocation &words, RadioLine &line, const Console &console);
// The port defaults to the programmer's, the speed checked against to its BaudRate.
int ProbeCommand(const Invocation &words, RadioLine &line, const Settings &settings, const Console &console);

// The rows of the command table for read, write and probe: on the machine's
// serial port and the terminal. `settings` hands out the run's stored settings.
CommandSpec ReadRow();
CommandSpec WriteRow(const PositionalSpec &data);
CommandSpec ProbeRow(const std::function<Settings &()> &settings);

}  // namespace qtx::cli
