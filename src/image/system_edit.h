#pragma once

#include "memory_image.h"

#include <array>
#include <string>

namespace qtx {

// The system editor's fields between loading and OK (the band is not among
// them: a confirmed band change goes into the image at once through ApplyBand).
struct SystemFields
{
    std::string name;           // the 8 characters as loaded or typed
    bool nameEdited = false;    // set once the user changes the name
    bool corHigh = false;
    // List position of each timing field (kTimingFields order); a stored code
    // with no entry gives a position outside 0..count-1 until the user picks one.
    std::array<int, 3> timingPosition{};
};

SystemFields LoadSystemFields(const MemoryImage &image);

// Writes the fields as the system editor's OK does: the name (all blanks gives
// "HALCYON "), the COR bit of byte 0 alone, the three timing codes. A stored
// name the editor cannot show (characters other than A..Z, 0..9, blank) and a
// timing code with no list entry are written back unchanged unless edited.
void CommitSystemFields(const SystemFields &fields, MemoryImage &image);

}  // namespace qtx
