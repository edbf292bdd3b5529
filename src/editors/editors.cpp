// frmSysData, frmChanData
#include "editors/editor_windows.h"

#include "app/app_state.h"
#include "app/workspace.h"
#include "editors/chan_data_form.h"
#include "app/form_layout.h"
#include "editors/sys_data_form.h"


namespace qtx {

QWidget *ShowSysData(AppContext &ctx)
{
    // A transfer owns the image until it ends.
    if (ctx.state.transferBusy)
        return nullptr;
    return ctx.workspace.show(keys::SysData, [&ctx] { return new SysDataForm(ctx); });
}

QWidget *ShowChanData(AppContext &ctx)
{
    if (ctx.state.transferBusy)
        return nullptr;
    return ctx.workspace.show(keys::ChanData, [&ctx] { return new ChanDataForm(ctx); });
}

}  // namespace qtx
