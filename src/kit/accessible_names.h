#pragma once

#include <QString>

class QWidget;

namespace qtx {

// What a screen reader says for a control: the words the window shows beside
// it ("Channel 5 frequency"), never just what the control holds ("146.52000").
// `description` is a short hint read after the name; empty for none. A closed
// list is named too: on Linux a list is otherwise read out by its current
// entry alone.
void NameForScreenReader(QWidget *control, const QString &name, const QString &description = QString());

}  // namespace qtx
