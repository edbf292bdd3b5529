#pragma once

#include "kit/workspace.h"

#include <QFont>
#include <QWidget>

namespace qtx {

// A control's place in its parent, in twips, as the window designer drew it.
struct TwipsRect
{
    int left;
    int top;
    int width;
    int height;
};

// Places `w` at `r` (twips) inside its parent at the screen's logical dpi.
inline void PlaceInTwips(QWidget *w, const TwipsRect &r)
{
    w->setGeometry(TwipsToPixels(r.left, w), TwipsToPixels(r.top, w), TwipsToPixels(r.width, w),
                   TwipsToPixels(r.height, w));
}

// Fixes the client area of a child window to its designed size in twips.
inline void FixClientSizeInTwips(QWidget *w, int width, int height)
{
    w->setFixedSize(TwipsToPixels(width, w), TwipsToPixels(height, w));
}

// The font the windows were drawn with: MS Sans Serif 8 points, or Arial's
// metrics (Liberation Sans) where it is missing, so captions fit their boxes.
inline QFont FormFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

}  // namespace qtx
