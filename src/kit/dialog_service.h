#pragma once

#include <QFlags>
#include <QString>

#include <optional>

class QWidget;
class QPrinter;

namespace qtx {

// Every message box, input box, file and print dialog goes through this, so
// tests can answer from a script (tests/support) and see each box that was shown.
class DialogService
{
public:
    enum Button { NoButton = 0, Ok = 0x1, Cancel = 0x2, Yes = 0x4, No = 0x8 };
    Q_DECLARE_FLAGS(Buttons, Button)
    enum class Icon { None, Exclamation, Critical, Information, Question };

    virtual ~DialogService() = default;

    // A modal message box. An empty title shows the application title "QTX750".
    // Returns the button pressed; closing the box with Escape gives Cancel (or No
    // when there is no Cancel button, or Ok for a box with Ok alone).
    virtual Button message(QWidget *parent, const QString &text, const QString &title, Buttons buttons,
                           Icon icon = Icon::None, Button defaultButton = NoButton) = 0;

    // An input box; nothing on Cancel. `masked` hides what is typed.
    virtual std::optional<QString> inputText(QWidget *parent, const QString &prompt, const QString &title,
                                             bool masked) = 0;

    // File dialogs; an empty result means cancelled. `startPath` is the folder
    // or the proposed file, `filter` a Qt filter ("QTX750 Files (*.QTX)").
    virtual QString openFileName(QWidget *parent, const QString &startPath, const QString &filter) = 0;
    virtual QString saveFileName(QWidget *parent, const QString &startPath, const QString &filter,
                                 const QString &defaultSuffix) = 0;

    // The print dialog on `printer`; false when cancelled.
    virtual bool printDialog(QWidget *parent, QPrinter &printer) = 0;

    // The title a box carries: its own, or the application title.
    static QString effectiveTitle(const QString &title);
    // The answer a box gives when it is closed without a button (Escape):
    // Cancel, else No, else Ok.
    static Button escapeAnswer(Buttons buttons);
};
Q_DECLARE_OPERATORS_FOR_FLAGS(DialogService::Buttons)

// The real dialogs.
class QtDialogService : public DialogService
{
public:
    Button message(QWidget *parent, const QString &text, const QString &title, Buttons buttons, Icon icon,
                   Button defaultButton) override;
    std::optional<QString> inputText(QWidget *parent, const QString &prompt, const QString &title,
                                     bool masked) override;
    QString openFileName(QWidget *parent, const QString &startPath, const QString &filter) override;
    QString saveFileName(QWidget *parent, const QString &startPath, const QString &filter,
                         const QString &defaultSuffix) override;
    bool printDialog(QWidget *parent, QPrinter &printer) override;
};

}  // namespace qtx
