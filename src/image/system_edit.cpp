/*
 * Carries the system editor's values between a MemoryImage and a SystemFields. LoadSystemFields
 * reads the name, the COR bit and the three timing codes, and the name and timing helpers change
 * only the fields. CommitSystemFields writes everything back on OK. Until that commit the image is
 * untouched, so an edit that never reaches OK leaves the image as it was read.
 */
#include "image/system_edit.h"

namespace qtx {

namespace {

constexpr const char *kBlankName = "HALCYON ";
constexpr const char *kUnshownByte = "\xC2\xB7";  // U+00B7 MIDDLE DOT

}  // namespace

SystemFields LoadSystemFields(const MemoryImage &image)
{
    SystemFields fields;
    fields.storedName = ImageName(image);
    // Both copies start equal, and only an accepted EnterName changes `name`.
    fields.name = fields.storedName;
    fields.corHigh = CorHigh(image);
    for (std::size_t i = 0; i < kTimingFields.size(); ++i)
        fields.timingCode[i] = image.at(kTimingFields[i].byteIndex);
    return fields;
}

std::string ShownName(const std::string &name8)
{
    std::string shown;
    for (char c : name8) {
        const auto b = static_cast<unsigned char>(c);
        // Each byte becomes one character or a two-byte dot, so the shown text can be longer than
        // eight bytes.
        if (b >= 0x20 && b <= 0x7E)
            shown += c;
        else
            shown += kUnshownByte;
    }
    return shown;
}

bool IsNameCharacter(char32_t c)
{
    return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U' ';
}

NameEntry EnterName(SystemFields &fields, std::string_view typed)
{
    NameEntry entry;
    // The typed text is compared with the shown text, not the stored bytes. A stored 0x01 shows as
    // a dot, and typing that text back unchanged keeps the byte instead of refusing the dot.
    if (typed == ShownName(fields.name)) {
        entry.accepted = true;
        return entry;
    }
    std::string name;
    for (char c : typed) {
        // The cast through unsigned char turns each byte of a multi-byte UTF-8 character into
        // 0x80..0xFF, which IsNameCharacter refuses.
        if (!IsNameCharacter(static_cast<unsigned char>(c))) {
            entry.message = kNameCharactersMessage;
            return entry;
        }
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        name += c;
    }
    // Blanks past the eighth position are the box's unfilled tail, not characters.
    while (name.size() > static_cast<std::size_t>(kNameLength) && name.back() == ' ')
        name.pop_back();
    // For example, "ab cd" becomes "AB CD   " after padding, "ABCDEFGH  " loses its blank tail,
    // and "ABCDEFGHI" is refused.
    if (name.size() > static_cast<std::size_t>(kNameLength)) {
        entry.message = "The name can hold at most " + std::to_string(kNameLength) + " characters";
        return entry;
    }
    name.resize(kNameLength, ' ');
    fields.name = name;
    entry.accepted = true;
    return entry;
}

int TimingPositionOf(const SystemFields &fields, int field)
{
    const auto i = static_cast<std::size_t>(field);
    return TimingPosition(kTimingFields[i], fields.timingCode[i]);
}

bool PickTiming(SystemFields &fields, int field, int position)
{
    const TimingField &f = kTimingFields[static_cast<std::size_t>(field)];
    if (position < 0 || position >= f.count)
        return false;
    // The stored code is the list position plus the field's offset; with offset 1, position 0
    // stores code 1.
    fields.timingCode[static_cast<std::size_t>(field)] = static_cast<uint8_t>(position + f.offset);
    return true;
}

void CommitSystemFields(const SystemFields &fields, MemoryImage &image)
{
    // An all-blank name, including empty text padded by EnterName, is written as kBlankName
    // instead.
    const bool allBlank = fields.name.find_first_not_of(' ') == std::string::npos;
    SetImageName(image, allBlank ? std::string(kBlankName) : fields.name);
    SetCorHigh(image, fields.corHigh);
    for (std::size_t i = 0; i < kTimingFields.size(); ++i)
        image.set(kTimingFields[i].byteIndex, fields.timingCode[i]);
}

}  // namespace qtx
