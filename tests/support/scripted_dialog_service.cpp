/*
 * Stands in for the window's dialogs in headless tests. Each call first appends a Shown record to
 * `shown`, then answers from the front of its own queue and removes that answer. When a queue is
 * empty it falls back: a message gets a default button, an input or file dialog cancels, and the
 * print dialog prints. Open and save dialogs share the one `files` queue, so a test queues their
 * answers in the order the dialogs come.
 */
#include "support/scripted_dialog_service.h"

namespace qtx::test {

QStringList ScriptedDialogService::messageTexts() const
{
    QStringList texts;
    for (const Shown &s : shown) {
        if (s.kind == Shown::Message)
            texts << s.text;
    }
    return texts;
}

DialogService::Button ScriptedDialogService::message(QWidget *, const QString &text, const QString &title,
                                                     Buttons buttons, Icon icon, Button defaultButton)
{
    Shown s{Shown::Message, text, effectiveTitle(title), buttons, icon, defaultButton, QString(), false};
    shown.push_back(s);
    // The hook runs after the box is recorded and before any queued answer is used, so it sees
    // this box as the last entry of `shown`.
    if (onMessage)
        onMessage(s);
    if (!answers.empty()) {
        const Button b = answers.front();
        answers.pop_front();
        return b;
    }
    // Without a queued answer Ok wins over Yes. For example, Yes|No gives Yes, while No|Cancel
    // gives whatever escapeAnswer picks for those buttons.
    return (buttons & Ok) ? Ok : (buttons & Yes) ? Yes : escapeAnswer(buttons);
}

std::optional<QString> ScriptedDialogService::inputText(QWidget *, const QString &prompt, const QString &title,
                                                        bool masked)
{
    shown.push_back({Shown::Input, prompt, effectiveTitle(title), NoButton, Icon::None, NoButton, QString(), masked});
    // An empty queue cancels, and so does a queued nullopt, which is returned as it is.
    if (inputs.empty())
        return std::nullopt;
    auto answer = inputs.front();
    inputs.pop_front();
    return answer;
}

QString ScriptedDialogService::openFileName(QWidget *, const QString &startPath, const QString &filter)
{
    // File dialogs are recorded with an empty title; the start path goes in `text`.
    shown.push_back({Shown::OpenFile, startPath, QString(), NoButton, Icon::None, NoButton, filter, false});
    if (files.empty())
        return QString();
    const QString f = files.front();
    files.pop_front();
    return f;
}

QString ScriptedDialogService::saveFileName(QWidget *, const QString &startPath, const QString &filter, const QString &)
{
    shown.push_back({Shown::SaveFile, startPath, QString(), NoButton, Icon::None, NoButton, filter, false});
    if (files.empty())
        return QString();
    const QString f = files.front();
    files.pop_front();
    return f;
}

bool ScriptedDialogService::printDialog(QWidget *, QPrinter &printer)
{
    shown.push_back({Shown::Print, QString(), QString(), NoButton, Icon::None, NoButton, QString(), false});
    bool answer = true;
    if (!printAnswers.empty()) {
        answer = printAnswers.front();
        printAnswers.pop_front();
    }
    // The printer is configured only when the dialog is answered "print", and before the caller
    // gets true.
    if (answer && configurePrinter)
        configurePrinter(printer);
    return answer;
}

}  // namespace qtx::test
