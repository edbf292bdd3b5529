#pragma once

// What a fleet run shows: a line per radio while it runs, and at the end a
// table and the same as CSV.
#include "fleet/fleet_runner.h"

#include <string>
#include <vector>

namespace qtx {

// What a radio is doing, or how it ended: "writing block 3/8",
// "verifying byte 40/128", "ok", "FAILED: <cause>".
std::string FleetActivity(const FleetStatus &status);

// One progress line per radio, the ports and labels padded to one width:
// "/dev/ttyUSB0  lobby  writing block 3/8    2.4 s".
std::vector<std::string> FleetProgressLines(const std::vector<FleetRadio> &radios,
                                            const std::vector<FleetStatus> &statuses);

// The file column of a radio: the file written, or the file a read went to.
std::string FleetReportFile(const FleetRadio &radio, FleetAction action);

// The final table: PORT, LABEL, FILE, RESULT, VERIFIED (bytes), SECONDS and
// the CAUSE of anything not ok, one radio a row in manifest order.
std::string FleetTable(const std::vector<FleetRadio> &radios, const std::vector<FleetStatus> &statuses,
                       FleetAction action);

// The same as CSV, with a header: port,label,file,result,verified_bytes,seconds,cause,backup.
std::string FleetCsv(const std::vector<FleetRadio> &radios, const std::vector<FleetStatus> &statuses,
                     FleetAction action);

// "5 of 8 radios written and verified; 3 failed."
std::string FleetSummary(const std::vector<FleetStatus> &statuses, FleetAction action);

// True when every radio ended ok.
bool FleetSucceeded(const std::vector<FleetStatus> &statuses);

}  // namespace qtx
