#include "image/system_edit.h"

namespace qtx {

SystemFields LoadSystemFields(const MemoryImage &image)
{
    SystemFields fields;
    fields.name = ImageName(image);
    fields.corHigh = CorHigh(image);
    for (std::size_t i = 0; i < kTimingFields.size(); ++i)
        fields.timingPosition[i] = TimingPosition(kTimingFields[i], image.at(kTimingFields[i].byteIndex));
    return fields;
}

void CommitSystemFields(const SystemFields &fields, MemoryImage &image)
{
    const bool allBlank = fields.name.find_first_not_of(' ') == std::string::npos;
    if (allBlank) {
        SetImageName(image, "HALCYON ");
    } else if (fields.nameEdited) {
        std::string name;
        if (NormalizeName(fields.name, name))
            SetImageName(image, name);
    }
    // An untouched name goes back as it was read, also when the box could not show it.

    SetCorHigh(image, fields.corHigh);

    for (std::size_t i = 0; i < kTimingFields.size(); ++i) {
        const TimingField &field = kTimingFields[i];
        const int position = fields.timingPosition[i];
        // A stored code with no list entry is written back unchanged.
        if (position >= 0 && position < field.count)
            image.set(field.byteIndex, static_cast<uint8_t>(position + field.offset));
    }
}

}  // namespace qtx
