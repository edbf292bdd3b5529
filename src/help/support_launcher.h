#pragma once

class QWidget;

namespace qtx {

struct AppContext;

// Remote Technical Support: asks for the password and starts the support
// program beside this one.
void LaunchSupport(AppContext &ctx, QWidget *parent);

}  // namespace qtx
