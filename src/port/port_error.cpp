/*
 * Shows the fixed port error text in an Ok-only box, with the port's reason on its own line when
 * it is not empty.
 */
#include "port/port_error.h"

#include "kit/dialog_service.h"
#include "transfer/radio_protocol.h"

namespace qtx {

void ShowPortError(DialogService &dialogs, QWidget *parent, const QString &detail)
{
    QString text = QString::fromLatin1(kPortErrorText);
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    dialogs.message(parent, text, QString(), DialogService::Ok, DialogService::Icon::None);
}

}  // namespace qtx
