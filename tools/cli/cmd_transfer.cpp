// read, write
#include "commands.h"

#include <cstdio>

namespace qtx::cli {
int cmdRead(const Args &) { std::fprintf(stderr, "qtx750-cli: read is not built yet\n"); return kExitBadInput; }
int cmdWrite(const Args &) { std::fprintf(stderr, "qtx750-cli: write is not built yet\n"); return kExitBadInput; }
}  // namespace qtx::cli
