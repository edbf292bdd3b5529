#pragma once

#include "memory_image.h"

#include <array>
#include <string>
#include <string_view>

namespace qtx {

// The system editor's fields between loading and OK (the band is not among
// them: a confirmed band change goes into the image at once through ApplyBand).
// Each holds its stored value until the user gives an accepted new one, so a
// value the editor cannot show goes back as it was read unless it is changed.
struct SystemFields
{
    std::string storedName;  // bytes 8..15 as loaded, one character per byte
    std::string name;        // the 8 characters OK writes: the stored ones until a typed name is accepted
    bool corHigh = false;
    std::array<uint8_t, 3> timingCode{};  // kTimingFields order: the stored code until a list entry is picked
};

SystemFields LoadSystemFields(const MemoryImage &image);

// The text the name box shows for 8 stored name bytes (UTF-8): each printable
// ASCII byte (0x20..0x7E) as itself, lower-case letters included; any other byte,
// which no box can show, as a middle dot U+00B7.
std::string ShownName(const std::string &name8);

// The result of a typed name: refused with a message, or accepted.
struct NameEntry
{
    bool accepted = false;
    std::string message;
};

// A character the name can hold as typed: A-Z, a-z (stored upper-cased), 0-9
// and the blank. Any other code point is refused, accented letters included.
bool IsNameCharacter(char32_t c);

// The message for a name that holds something a name cannot.
constexpr const char *kNameCharactersMessage =
    "The name can hold only the letters A to Z, the digits 0 to 9 and blanks";

// Takes a typed name (UTF-8): letters a..z are upper-cased, the rest must be
// A..Z, 0..9 or blanks, at most 8, padded with blanks. The text the box already
// shows for the name is accepted as it stands, so stored bytes the name rule
// does not allow survive OK untouched.
NameEntry EnterName(SystemFields &fields, std::string_view typed);

// The list position of a timing field (0..2) now; outside 0..count-1 when the
// stored code has no entry.
int TimingPositionOf(const SystemFields &fields, int field);

// Picks list position `position` of timing field 0..2; false for a position
// outside the list.
bool PickTiming(SystemFields &fields, int field, int position);

// Writes the fields as the system editor's OK does: the name (all blanks gives
// "HALCYON "), the COR bit of byte 0 alone, the three timing codes.
void CommitSystemFields(const SystemFields &fields, MemoryImage &image);

}  // namespace qtx
