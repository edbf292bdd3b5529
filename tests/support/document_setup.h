// Setting up the document for a test: the image changed as a file or the radio
// would bring it in, so its band context follows the bytes, while the saved
// flag stays the test's to say.
#pragma once

#include "kit/document.h"

#include <functional>

namespace qtx::test {

// Changes the image in place without counting as an edit: the saved flag stays.
inline void EditImage(Document &document, const std::function<void(MemoryImage &)> &edit)
{
    MemoryImage image = document.image();
    edit(image);
    document.replace(image, document.isSaved());
}

// The same image, counted as saved or not.
inline void SetSaved(Document &document, bool saved)
{
    document.replace(document.image(), saved);
}

}  // namespace qtx::test
