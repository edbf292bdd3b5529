#pragma once

#include <QStringList>

class QLabel;
class QWidget;

namespace qtx {

// The windows were drawn for MS Sans Serif; the font that stands in for it, or
// a desktop's own, can be a little wider, and a text cut short misleads ("IF
// Freq:+45 MH"). These narrow a control's font, never its box, just enough for
// its texts to show whole on the screen and on paper.

// Every label, check box, option button, push button and closed list (each of
// its entries) under `form`.
void FitTextsToBoxes(QWidget *form);

// A label whose text changes while the window is open: fitted for every text
// it may show.
void FitLabelTexts(QLabel *label, const QStringList &texts);

// The width a control has for its text, in pixels; 0 for a control that shows no text.
double TextRoom(const QWidget *control);

}  // namespace qtx
