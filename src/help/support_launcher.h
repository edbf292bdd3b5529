#pragma once

#include <QString>

class QWidget;

namespace qtx {

struct AppContext;
class Settings;

// Remote Technical Support: asks for the password and starts the support
// program beside this one.
void LaunchSupport(AppContext &ctx, QWidget *parent);

// Whether `typed` is the support password, exactly: case and blanks count. The
// password is held in the settings (Settings::supportPasswordSalt() and
// supportPasswordHash(), hex) as SHA-256 of the salt bytes followed by the
// password's UTF-8 bytes; without that record the shipped password holds.
bool SupportPasswordAccepted(const Settings &settings, const QString &typed);

// The support program inside the program's folder.
QString SupportProgramPath(const QString &programDir);

}  // namespace qtx
