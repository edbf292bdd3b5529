#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace qtx {

// The keys both editors answer, as a dialog would: Enter presses OK (or the
// button that has the focus), Escape leaves without committing, F1 shows the
// help for the field in focus. A key a control uses itself (Enter in an open
// list, Escape closing it) never gets this far.
enum class EditorKey { Other, Enter, Escape, Help };

inline EditorKey EditorKeyOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return EditorKey::Other;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return EditorKey::Enter;
    case Qt::Key_Escape:
        return EditorKey::Escape;
    case Qt::Key_F1:
        return EditorKey::Help;
    default:
        return EditorKey::Other;
    }
}

// Enter: a push button of `window` that has the focus takes it for itself (Enter
// on Cancel cancels); otherwise `ok` is pressed, just as a click on it.
inline void PressForEnter(QWidget *window, QPushButton *ok)
{
    auto *focused = qobject_cast<QPushButton *>(QApplication::focusWidget());
    QPushButton *button = focused && window->isAncestorOf(focused) && focused->isEnabled() ? focused : ok;
    button->click();
}

// Answers the editors' own keys in `window`: Enter as above, Escape and F1 as
// the window asks. False for any other key, which the window passes on.
inline bool AnswerEditorKey(const QKeyEvent *event, QWidget *window, QPushButton *ok,
                            const std::function<void()> &escape, const std::function<void()> &help)
{
    switch (EditorKeyOf(event)) {
    case EditorKey::Enter:
        PressForEnter(window, ok);
        return true;
    case EditorKey::Escape:
        escape();
        return true;
    case EditorKey::Help:
        help();
        return true;
    case EditorKey::Other:
        break;
    }
    return false;
}

}  // namespace qtx
