#include "commands.h"

#include <array>
#include <cstdio>
#include <cstring>

namespace {

struct Command
{
    const char *name;
    int (*run)(const qtx::cli::Args &);
    const char *usage;
};

constexpr std::array<Command, 11> kCommands{{
    {"new", qtx::cli::cmdNew, "new FILE"},
    {"show", qtx::cli::cmdShow, "show [--json] FILE"},
    {"dump", qtx::cli::cmdDump, "dump FILE"},
    {"set-band", qtx::cli::cmdSetBand, "set-band FILE INDEX"},
    {"set-system", qtx::cli::cmdSetSystem,
     "set-system FILE [--name TEXT] [--cor High|Low] [--scan-speed MS] [--ctcss-dwell MS] [--dcs-dwell MS]"},
    {"set-channel", qtx::cli::cmdSetChannel,
     "set-channel FILE CHANNEL [--freq MHZ] [--enable|--disable] [--squelch TYPE] [--code TEXT]"},
    {"read", qtx::cli::cmdRead, "read --port PORT [--baud 9600] [--trace FILE] -o FILE"},
    {"write", qtx::cli::cmdWrite, "write --port PORT [--baud 9600] [--trace FILE] [--verify] FILE"},
    {"diff", qtx::cli::cmdDiff, "diff A B"},
    {"export", qtx::cli::cmdExport, "export --csv CSV FILE"},
    {"import", qtx::cli::cmdImport, "import --csv CSV FILE"},
}};

void printUsage(FILE *to)
{
    std::fprintf(to, "usage: qtx750-cli COMMAND ...\n");
    for (const Command &c : kCommands)
        std::fprintf(to, "  qtx750-cli %s\n", c.usage);
}

}  // namespace

int main(int argc, char *argv[])
{
    if (argc < 2) {
        printUsage(stderr);
        return qtx::cli::kExitBadInput;
    }
    if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
        printUsage(stdout);
        return qtx::cli::kExitOk;
    }
    for (const Command &c : kCommands) {
        if (!std::strcmp(argv[1], c.name))
            return c.run(qtx::cli::Args(argv + 2, argv + argc));
    }
    std::fprintf(stderr, "qtx750-cli: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return qtx::cli::kExitBadInput;
}
