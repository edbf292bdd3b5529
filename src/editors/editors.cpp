// The commands that show the two editors (SysDataForm and ChanDataForm are in
// files of their own).
#include "editors/editor_windows.h"

#include "editors/chan_data_form.h"
#include "editors/sys_data_form.h"
#include "kit/app_state.h"
#include "kit/form_layout.h"
#include "kit/workspace.h"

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
