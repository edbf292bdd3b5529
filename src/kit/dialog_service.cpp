/*
 * Puts Qt's message, input, file and print dialogs behind the DialogService interface, so callers
 * never talk to Qt's dialogs directly. The static helpers, effectiveTitle and escapeAnswer, give
 * the title fallback and the Escape answer, which other implementations can share. The two private
 * ToQt/FromQt mappings translate between the interface's button flags and icons and QMessageBox's.
 * Any value without a counterpart maps to NoButton or NoIcon.
 */
#include "kit/dialog_service.h"

#include "kit/app_state.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>

namespace qtx {

QString DialogService::effectiveTitle(const QString &title)
{
    // An empty title is replaced by kAppTitle from app_state.h.
    return title.isEmpty() ? QString::fromLatin1(kAppTitle) : title;
}

namespace {

QMessageBox::StandardButton ToQt(DialogService::Button b)
{
    switch (b) {
    case DialogService::Ok:
        return QMessageBox::Ok;
    case DialogService::Cancel:
        return QMessageBox::Cancel;
    case DialogService::Yes:
        return QMessageBox::Yes;
    case DialogService::No:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

// Takes an int so it can accept QMessageBox::standardButton's result directly.
DialogService::Button FromQt(int b)
{
    switch (b) {
    case QMessageBox::Ok:
        return DialogService::Ok;
    case QMessageBox::Cancel:
        return DialogService::Cancel;
    case QMessageBox::Yes:
        return DialogService::Yes;
    case QMessageBox::No:
        return DialogService::No;
    default:
        return DialogService::NoButton;
    }
}

// Icon::None leaves the switch and falls through to NoIcon.
QMessageBox::Icon ToQt(DialogService::Icon icon)
{
    switch (icon) {
    case DialogService::Icon::Exclamation:
        return QMessageBox::Warning;
    case DialogService::Icon::Critical:
        return QMessageBox::Critical;
    case DialogService::Icon::Information:
        return QMessageBox::Information;
    case DialogService::Icon::Question:
        return QMessageBox::Question;
    case DialogService::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

// Cancel outranks No, and No outranks Ok. Yes|No gives No; Yes alone gives Ok even though the box
// has no Ok button.
DialogService::Button DialogService::escapeAnswer(Buttons buttons)
{
    if (buttons & Cancel)
        return Cancel;
    if (buttons & No)
        return No;
    return Ok;
}

DialogService::Button QtDialogService::message(QWidget *parent, const QString &text, const QString &title,
                                               Buttons buttons, Icon icon, Button defaultButton)
{
    // The box starts with no buttons, so it shows only those added from `buttons`.
    QMessageBox box(ToQt(icon), effectiveTitle(title), text, QMessageBox::NoButton, parent);
    // Buttons are added in this fixed order, whatever order the flags were combined in.
    for (Button b : {Ok, Yes, No, Cancel}) {
        if (buttons & b)
            box.addButton(ToQt(b));
    }
    if (defaultButton != NoButton)
        box.setDefaultButton(ToQt(defaultButton));
    box.setEscapeButton(box.button(ToQt(escapeAnswer(buttons))));
    box.exec();
    QAbstractButton *clicked = box.clickedButton();
    // A box closed without a click reports the same answer Escape would.
    if (!clicked)
        return escapeAnswer(buttons);
    return FromQt(box.standardButton(clicked));
}

std::optional<QString> QtDialogService::inputText(QWidget *parent, const QString &prompt, const QString &title,
                                                  bool masked)
{
    bool ok = false;
    const QString text = QInputDialog::getText(parent, effectiveTitle(title), prompt,
                                               masked ? QLineEdit::Password : QLineEdit::Normal, QString(), &ok);
    // A cancelled box gives nullopt, which keeps it apart from confirmed empty text.
    if (!ok)
        return std::nullopt;
    return text;
}

QString QtDialogService::openFileName(QWidget *parent, const QString &startPath, const QString &filter)
{
    // Qt's own dialog matches the filter without regard to case, so data files
    // named *.qtx show as well as *.QTX.
    return QFileDialog::getOpenFileName(parent, QString(), startPath, filter, nullptr,
                                        QFileDialog::DontUseNativeDialog);
}

QString QtDialogService::saveFileName(QWidget *parent, const QString &startPath, const QString &filter,
                                      const QString &defaultSuffix)
{
    // The program asks its own overwrite question, so the dialog must not.
    QFileDialog dialog(parent, QString(), startPath, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Selecting `startPath` proposes that name in the dialog's file field.
    dialog.selectFile(startPath);
    // Cancelling, or accepting with no file, gives an empty string, which the interface treats as
    // cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

bool QtDialogService::printDialog(QWidget *parent, QPrinter &printer)
{
    QPrintDialog dialog(&printer, parent);
    // QPrintDialog writes the chosen settings into `printer` in place.
    return dialog.exec() == QDialog::Accepted;
}

}  // namespace qtx
