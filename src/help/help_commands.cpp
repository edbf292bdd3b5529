// The help file opened at start-up, and the Help command that shows its section
// (the window itself is HelpForm, in help_form.cpp).
#include "help/help_commands.h"

#include "help/help_form.h"
#include "image/help_section.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"

#include <QFile>
#include <QFileInfo>

namespace qtx {

void OpenHelpFileAtStartup(AppContext &ctx)
{
    AppState &state = ctx.state;
    const QString path = state.programDir + QStringLiteral("/QTX750.HLP");
    if (!QFileInfo(path).isFile()) {
        ctx.dialogs.message(nullptr, QStringLiteral("File: QTX750.hlp not found!"), QString::fromLatin1(kAppTitle),
                            DialogService::Ok, DialogService::Icon::None);
        return;
    }
    // A help file that is there but will not open leaves the program without
    // help, and says nothing: the user was not asking for help.
    std::unique_ptr<LineSource> file = OpenHelpFile(QFile::encodeName(path).toStdString());
    if (!file)
        return;
    state.helpFile = std::move(file);
    state.helpAvailable = true;
    state.helpTopic = HelpTopicText(HelpTopic::About);
}

void ShowHelp(AppContext &ctx)
{
    if (!ctx.state.helpAvailable || !ctx.state.helpFile)
        return;
    ctx.workspace.show(keys::Help, [&ctx] { return new HelpForm(ctx); });
}

}  // namespace qtx
