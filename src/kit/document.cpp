/*
 * Keeps the image, its band context and the saved flag together. Construction and reset rebuild
 * the defaults, and replace rederives the band context. Every change clears the flag until
 * markSaved.
 */
#include "kit/document.h"

namespace qtx {

Document::Document(QObject *parent) : QObject(parent)
{
    InitDefaultImage(m_image, m_band);
}

void Document::reset()
{
    InitDefaultImage(m_image, m_band);
    m_saved = true;
}

void Document::replace(const MemoryImage &image, bool saved)
{
    m_image = image;
    DeriveBandContext(m_image, m_band);
    m_saved = saved;
}

void Document::applyBand(int bandIndex)
{
    ApplyBand(bandIndex, m_image, m_band);
    m_saved = false;
}

void Document::commit(const std::function<void(MemoryImage &)> &edit)
{
    edit(m_image);
    m_saved = false;
}

void Document::markSaved()
{
    m_saved = true;
}

}  // namespace qtx
