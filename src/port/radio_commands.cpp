#include "port/radio_commands.h"

#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"
#include "link/radio_session.h"
#include "port/port_error.h"
#include "port/progress_form.h"
#include "settings/settings.h"
#include "transfer/radio_protocol.h"

#include <optional>

namespace qtx {

namespace {

const QString kReceiveTitle = QStringLiteral("Receive Data");
const QString kSendPromptTitle = QStringLiteral("Send Data To QTX-750");
const QString kSendTitle = QStringLiteral("Send Data");

// Marks the program busy for as long as a transfer runs, and tells the main
// window both when it starts and when it ends, whatever way it ends.
class BusyScope
{
public:
    BusyScope(AppState &state, const BusyChanged &changed) : m_state(state), m_changed(changed)
    {
        m_state.transferBusy = true;
        if (m_changed)
            m_changed();
    }
    ~BusyScope()
    {
        m_state.transferBusy = false;
        if (m_changed)
            m_changed();
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    AppState &m_state;
    const BusyChanged &m_changed;
};

void Tell(AppContext &ctx, QWidget *parent, const QString &text, const QString &title = QString())
{
    ctx.dialogs.message(parent, text, title, DialogService::Ok, DialogService::Icon::None);
}

// The success message, with a word when the backup copy could not be kept: the
// transfer went well, but the user must not count on a copy that is not there.
void TellSuccess(AppContext &ctx, QWidget *parent, const char *text, const QString &title,
                 const std::optional<Result<QString>> &backup)
{
    QString message = QString::fromLatin1(text);
    if (backup && !*backup)
        message +=
            QStringLiteral("\n\nNo backup copy could be kept: ") + QString::fromLocal8Bit(backup->detail().c_str());
    Tell(ctx, parent, message, title);
}

bool CableConfirmed(AppContext &ctx, QWidget *parent, const QString &title)
{
    return ctx.dialogs.message(parent, QString::fromLatin1(kCablePrompt), title,
                               DialogService::Ok | DialogService::Cancel, DialogService::Icon::None)
        == DialogService::Ok;
}

// How Receive and Send begin: nothing while a transfer or the cable check
// runs (the main window locks the commands then; this guards the port itself); the editors close
// first, so none of them holds a copy of the old data, even when the user then
// cancels; the program is busy from here until `transfer` has ended, which
// runs once the user has confirmed the cable.
template <typename Transfer>
void RunTransferCommand(AppContext &ctx, QWidget *parent, const QString &promptTitle, const BusyChanged &busyChanged,
                        Transfer transfer)
{
    if (ctx.state.transferBusy || ctx.state.cableCheckBusy)
        return;
    ctx.workspace.closeOtherForms(QString());
    BusyScope busy(ctx.state, busyChanged);
    if (CableConfirmed(ctx, parent, promptTitle))
        transfer();
}

// The window's session: the stored port, opened again at the speed it last had,
// or at the stored speed when it never opened.
RadioSession WindowSession(AppContext &ctx, RadioLine &line)
{
    SessionSetup setup;
    setup.portSetting = ctx.state.portSetting;
    setup.fallbackBaud = ctx.settings.baudRate();
    return RadioSession(line, std::move(setup));
}

// What the error box says under its fixed first line: nothing for a read,
// which replaces nothing; for a write, what the radio holds now.
QString AfterTheError(const ReadOutcome &)
{
    return QString();
}

QString AfterTheError(const WriteOutcome &written)
{
    // A line too slow for a write: why ("At 300 baud a block takes ...").
    QString why;
    if (!written.ok() && written.transfer.kind() == TransferFailure::LineTooSlow) {
        why = QString::fromStdString(written.transfer.detail());
        why = why.at(0).toUpper() + why.mid(1) + QStringLiteral(". ");
    }
    return QLatin1Char('\n') + why + QString::fromStdString(written.radioHolds());
}

// Says how a transfer that did not succeed ended, with `errorText` for the one
// the radio answered, over the progress window, which closes after the box; a
// port that would not open is told before anything was sent, and a blank
// radio is left to the caller. The progress window is closed either way.
// Returns whether the transfer succeeded.
template <typename Outcome>
bool Succeeded(AppContext &ctx, QWidget *parent, ProgressWindowObserver &progress, const Outcome &outcome,
               const char *errorText)
{
    if (outcome.portFailure) {
        ShowPortError(ctx.dialogs, parent, outcome.portFailure->detail());
        return false;
    }
    if (outcome.ok()) {
        progress.close();
        return true;
    }
    switch (outcome.transfer.kind()) {
    case TransferFailure::NotResponding:
        progress.close();
        // The fixed text the user knows, under it the likely cause, and the
        // window's own cable check, which can use the port this window holds.
        Tell(ctx, parent,
             QString::fromLatin1(kNotRespondingText) + QLatin1Char('\n')
                 + QString::fromStdString(NotRespondingCause(outcome.answer)) + QLatin1Char(' ')
                 + QString::fromLatin1(kNotRespondingMore));
        break;
    case TransferFailure::Broken:
    case TransferFailure::LineTooSlow:
    case TransferFailure::Stopped:  // the window never asks a transfer to stop
        Tell(ctx, parent, QString::fromLatin1(errorText) + AfterTheError(outcome));
        progress.close();
        break;
    case TransferFailure::Unusable:
        progress.close();
        break;
    }
    return false;
}

}  // namespace

void ReceiveFromRadio(AppContext &ctx, RadioLine &line, QWidget *parent, const BusyChanged &busyChanged)
{
    RunTransferCommand(ctx, parent, kReceiveTitle, busyChanged, [&] {
        ProgressWindowObserver progress(ctx);
        const ReadOutcome read = WindowSession(ctx, line).read(progress);
        if (!Succeeded(ctx, parent, progress, read, kReceiveErrorText)) {
            // The radio sent all its bytes, but they set no band: nothing is
            // loaded, and the bytes are kept where the user can look at them.
            if (read.blank && read.backup)
                Tell(ctx, parent,
                     QString::fromLatin1(kBlankRadioText) + QLatin1Char('\n') + BlankRadioKeptText(*read.backup));
            return;
        }
        // The new data is not in any file yet, so quitting now must ask first.
        ctx.state.document->replace(read.transfer.value(), false);
        TellSuccess(ctx, parent, kReceiveSuccessText, kReceiveTitle, read.backup);
    });
}

void SendToRadio(AppContext &ctx, RadioLine &line, QWidget *parent, const BusyChanged &busyChanged)
{
    RunTransferCommand(ctx, parent, kSendPromptTitle, busyChanged, [&] {
        // A copy, so nothing that runs while the write waits can change the
        // bytes half way through.
        const MemoryImage image = ctx.state.document->image();
        ProgressWindowObserver progress(ctx);
        const WriteOutcome written = WindowSession(ctx, line).write(image, progress);
        if (Succeeded(ctx, parent, progress, written, kSendErrorText))
            TellSuccess(ctx, parent, kSendSuccessText, kSendTitle, written.backup);
    });
}

}  // namespace qtx
