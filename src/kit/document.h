#pragma once

#include "image/memory_image.h"

#include <QObject>

#include <functional>

namespace qtx {

// The one memory image the program works on, the band context that belongs to
// it, and whether it is saved. Every change goes through here, so the band
// context never falls out of step with the bytes and no writer forgets the
// saved flag. Windows read it through the shared state; none keeps a copy,
// and none follows a change: every command that changes the image closes the
// windows that show it first (the hex dump is a snapshot taken as it opens).
class Document : public QObject
{
    Q_OBJECT
public:
    // The start-up defaults (band 0), counted as saved.
    explicit Document(QObject *parent = nullptr);

    const MemoryImage &image() const { return m_image; }
    const BandContext &band() const { return m_band; }
    // False from a change that is in no file yet (an editor's OK, a band
    // change, reading the radio) until Open or Save.
    bool isSaved() const { return m_saved; }

    // Back to the start-up defaults, counted as saved.
    void reset();

    // A whole image from outside (Open, reading the radio): all 128 bytes, and
    // the band context derived from them. `saved` tells whether the image is
    // in a file. Callers refuse an unusable image (IsUsableImage) before; one
    // that comes anyway leaves the band context as it was.
    void replace(const MemoryImage &image, bool saved);

    // The system editor's confirmed band change (ApplyBand): the band context,
    // byte 0's band code, the divider and every channel's first two bytes.
    // Not saved afterwards: every channel frequency was just reset.
    void applyBand(int bandIndex);

    // An editor's OK: `edit` writes the editor's fields into the image. Not
    // saved afterwards. The band context stays: no editor writes the band bytes.
    void commit(const std::function<void(MemoryImage &)> &edit);

    // Save wrote the image to a file.
    void markSaved();

private:
    MemoryImage m_image;
    BandContext m_band;
    bool m_saved = true;
};

}  // namespace qtx
