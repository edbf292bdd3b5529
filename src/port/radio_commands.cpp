#include "port/radio_commands.h"

#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"
#include "link/backups.h"
#include "port/com_form.h"
#include "port/progress_form.h"
#include "transfer/radio_protocol.h"
#include "link/serial_port_link.h"
#include "settings/settings.h"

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

void Tell(AppContext &ctx, QWidget *parent, const char *text, const QString &title = QString())
{
    ctx.dialogs.message(parent, QString::fromLatin1(text), title, DialogService::Ok, DialogService::Icon::None);
}

// The success message, with a word when the backup copy could not be kept: the
// transfer went well, but the user must not count on a copy that is not there.
void TellSuccess(AppContext &ctx, QWidget *parent, const char *text, const QString &title,
                 const std::optional<Result<QString>> &backup)
{
    QString message = QString::fromLatin1(text);
    if (backup && !*backup)
        message += QStringLiteral("\n\nNo backup copy could be kept: ")
            + QString::fromLocal8Bit(backup->detail().c_str());
    ctx.dialogs.message(parent, message, title, DialogService::Ok, DialogService::Icon::None);
}

// The fixed text the user knows, and under it the likely cause.
void TellNotResponding(AppContext &ctx, QWidget *parent, const HandshakeAnswer &answer)
{
    const QString text = QString::fromLatin1(kNotRespondingText) + QLatin1Char('\n')
        + QString::fromStdString(NotRespondingCause(answer));
    ctx.dialogs.message(parent, text, QString(), DialogService::Ok, DialogService::Icon::None);
}

bool CableConfirmed(AppContext &ctx, QWidget *parent, const QString &title)
{
    return ctx.dialogs.message(parent, QString::fromLatin1(kCablePrompt), title,
                               DialogService::Ok | DialogService::Cancel, DialogService::Icon::None)
        == DialogService::Ok;
}

// The progress window, and what came back for the command byte, for the
// line under "QTX-750 Not Responding!" that names the likely cause.
class TransferWindowObserver : public ProgressWindowObserver
{
public:
    using ProgressWindowObserver::ProgressWindowObserver;
    void handshakeAnswered(const HandshakeAnswer &answer) override { m_answer = answer; }
    const HandshakeAnswer &answer() const { return m_answer; }

private:
    HandshakeAnswer m_answer;
};

// The port may have closed since it was opened: the device went away (a USB
// cable pulled out), or there was no cable at start-up. The stored port is then
// tried again at the speed it was last opened at; only when that fails is the
// user told, with the cause.
bool PortReady(AppContext &ctx, SerialPortLink &link, QWidget *parent)
{
    if (link.isOpen())
        return true;
    const int baud = link.baudRate() > 0 ? link.baudRate() : ctx.settings.baudRate();
    if (link.open(ctx.state.portSetting, baud))
        return true;
    ShowPortError(ctx.dialogs, parent, link.errorDetail());
    return false;
}

// Runs one transfer with the progress window showing. A failure is told here,
// with `errorText` for the one the radio answered, over the progress window,
// which closes after the box; a blank radio is left to the caller. Returns the
// kind of failure, nothing when it succeeded; the window is closed either way.
template <typename Transfer>
std::optional<TransferFailure> RunTransfer(AppContext &ctx, QWidget *parent, const char *errorText,
                                           Transfer transfer)
{
    TransferWindowObserver progress(ctx);
    const auto result = transfer(progress);
    if (result) {
        progress.close();
        return std::nullopt;
    }
    switch (result.kind()) {
    case TransferFailure::NotResponding:
        progress.close();
        TellNotResponding(ctx, parent, progress.answer());
        break;
    case TransferFailure::Broken:
    case TransferFailure::Stopped:  // the window never asks a transfer to stop
        Tell(ctx, parent, errorText);
        progress.close();
        break;
    case TransferFailure::Unusable:
        progress.close();
        break;
    }
    return result.kind();
}

// The radio sent all its bytes, but they set no band: nothing is loaded, and
// the bytes are kept where the user can look at them.
void TellBlankRadio(AppContext &ctx, QWidget *parent, const MemoryImage &received)
{
    const Result<QString> kept = KeepBackup(received, BackupDirection::ReadUnusable);
    const QString where = kept
        ? QStringLiteral("The %1 bytes received are kept in %2.").arg(kImageSize).arg(kept.value())
        : QStringLiteral("The %1 bytes received could not be kept: %2.")
              .arg(kImageSize)
              .arg(QString::fromLocal8Bit(kept.detail().c_str()));
    ctx.dialogs.message(parent, QString::fromLatin1(kBlankRadioText) + QLatin1Char('\n') + where, QString(),
                        DialogService::Ok, DialogService::Icon::None);
}

}  // namespace

void ShowPortError(DialogService &dialogs, QWidget *parent, const QString &detail)
{
    QString text = QString::fromLatin1(kPortErrorText);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    dialogs.message(parent, text, QString(), DialogService::Ok, DialogService::Icon::None);
}

void ReceiveFromRadio(AppContext &ctx, SerialPortLink &link, QWidget *parent, const BusyChanged &busyChanged)
{
    if (ctx.state.transferBusy)
        return;
    // The editors close first, so none of them holds a copy of the old data;
    // this happens even when the user then cancels.
    ctx.workspace.closeOtherForms(QString());
    BusyScope busy(ctx.state, busyChanged);
    if (!CableConfirmed(ctx, parent, kReceiveTitle))
        return;

    if (!PortReady(ctx, link, parent))
        return;
    MemoryImage received;
    MemoryImage unusable;
    const auto read = [&](TransferObserver &progress) {
        TransferResult<MemoryImage> result = ReadRadio(link, progress, &unusable);
        if (result)
            received = result.value();
        return result;
    };
    if (const std::optional<TransferFailure> failed = RunTransfer(ctx, parent, kReceiveErrorText, read)) {
        if (*failed == TransferFailure::Unusable)
            TellBlankRadio(ctx, parent, unusable);
        return;
    }
    // The new data is not in any file yet, so quitting now must ask first.
    ctx.state.document->replace(received, false);
    TellSuccess(ctx, parent, kReceiveSuccessText, kReceiveTitle, KeepBackup(received, BackupDirection::Read));
}

void SendToRadio(AppContext &ctx, SerialPortLink &link, QWidget *parent, const BusyChanged &busyChanged)
{
    if (ctx.state.transferBusy)
        return;
    ctx.workspace.closeOtherForms(QString());
    BusyScope busy(ctx.state, busyChanged);
    if (!CableConfirmed(ctx, parent, kSendPromptTitle))
        return;

    if (!PortReady(ctx, link, parent))
        return;
    // A copy, so nothing that runs while the write waits can change the bytes
    // half way through.
    const MemoryImage image = ctx.state.document->image();
    std::optional<Result<QString>> kept;
    const auto write = [&](TransferObserver &progress) {
        // The copy is kept once the radio has answered, before it changes.
        BackupBeforeWrite backup(progress, image);
        TransferResult<> result = WriteRadio(link, image, backup);
        kept = backup.kept();
        return result;
    };
    const std::optional<TransferFailure> failed = RunTransfer(ctx, parent, kSendErrorText, write);
    if (!failed)
        TellSuccess(ctx, parent, kSendSuccessText, kSendTitle, kept);
}

QWidget *ShowComPort(AppContext &ctx, SerialPortLink &link)
{
    return ctx.workspace.show(keys::Com, [&ctx, &link] { return new ComForm(ctx, link); });
}

}  // namespace qtx
