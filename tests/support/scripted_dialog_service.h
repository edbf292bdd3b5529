// The dialog service of the window tests.
#pragma once

#include "kit/dialog_service.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include <QStringList>

namespace qtx::test {

// Answers from queues and records every box, so a headless window test can
// assert the exact text, title, buttons and icon of what was shown.
// A message with no queued answer gets the first of Ok, Yes (never Cancel or No
// unless queued); an empty input or file queue gives Cancel.
class ScriptedDialogService : public DialogService
{
public:
    struct Shown
    {
        enum Kind { Message, Input, OpenFile, SaveFile, Print } kind;
        QString text;   // message text, input prompt, or the dialog's start path
        QString title;  // the title as shown (application title when none given)
        Buttons buttons;
        Icon icon = Icon::None;
        Button defaultButton = NoButton;
        QString filter;
        bool masked = false;
    };

    std::vector<Shown> shown;

    std::deque<Button> answers;
    std::deque<std::optional<QString>> inputs;
    std::deque<QString> files;      // for open and save dialogs alike; "" = cancel
    std::deque<bool> printAnswers;  // true = print, false = cancel (default true)
    // Called for each message box before it returns, e.g. to check state in the middle.
    std::function<void(const Shown &)> onMessage;
    // Called with the printer when the print dialog is answered "print", e.g. to
    // send the pages to a PDF file.
    std::function<void(QPrinter &)> configurePrinter;

    QStringList messageTexts() const;

    Button message(QWidget *parent, const QString &text, const QString &title, Buttons buttons, Icon icon,
                   Button defaultButton) override;
    std::optional<QString> inputText(QWidget *parent, const QString &prompt, const QString &title,
                                     bool masked) override;
    QString openFileName(QWidget *parent, const QString &startPath, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &startPath, const QString &filter,
                         const QString &defaultSuffix) override;
    bool printDialog(QWidget *parent, QPrinter &printer) override;
};

}  // namespace qtx::test
