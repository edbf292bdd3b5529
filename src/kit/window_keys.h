#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

#include <functional>
#include <initializer_list>

namespace qtx {

// The keys a child window with an OK button answers, as a dialog would: Enter
// presses OK (or the button that has the focus), Escape leaves without
// committing, F1 shows the help for the field in focus. The child windows are
// not dialogs, so Qt gives them none of this. A key a control uses itself
// (Enter in an open list, Escape closing it) never gets this far.
enum class DialogKey { Other, Enter, Escape, Help };

inline DialogKey DialogKeyOf(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return DialogKey::Other;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return DialogKey::Enter;
    case Qt::Key_Escape:
        return DialogKey::Escape;
    case Qt::Key_F1:
        return DialogKey::Help;
    default:
        return DialogKey::Other;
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

// Answers those keys in `window`: Enter as above, Escape and F1 as the window
// asks. False for any other key, and for F1 when the window has no `help`:
// the window passes it on.
inline bool AnswerDialogKey(const QKeyEvent *event, QWidget *window, QPushButton *ok,
                            const std::function<void()> &escape, const std::function<void()> &help = {})
{
    switch (DialogKeyOf(event)) {
    case DialogKey::Enter:
        PressForEnter(window, ok);
        return true;
    case DialogKey::Escape:
        escape();
        return true;
    case DialogKey::Help:
        if (!help)
            return false;
        help();
        return true;
    case DialogKey::Other:
        break;
    }
    return false;
}

// Tab goes from each control of `chain` to the next, in the order given.
inline void TabThrough(std::initializer_list<QWidget *> chain)
{
    QWidget *previous = nullptr;
    for (QWidget *next : chain) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    }
}

// Set (true) on a control that shows text to read and copy without being a
// text box, such as the help window's list of lines: there Ctrl+C copies, as
// in a text box, instead of opening Channel Data.
constexpr const char *kTextBoxProperty = "qtxTextBox";

}  // namespace qtx
