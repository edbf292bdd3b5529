// The commands that show the two editors (SysDataForm and ChanDataForm are in
// files of their own).
#include "editors/editor_windows.h"

#include "app/app_state.h"
#include "app/workspace.h"
#include "editors/chan_data_form.h"
#include "app/form_layout.h"
#include "editors/sys_data_form.h"


namespace qtx {

QWidget *ShowSysData(AppContext &ctx)
{
    return ctx.workspace.show(keys::SysData, [&ctx] { return new SysDataForm(ctx); });
}

QWidget *ShowChanData(AppContext &ctx)
{
    return ctx.workspace.show(keys::ChanData, [&ctx] { return new ChanDataForm(ctx); });
}

}  // namespace qtx
