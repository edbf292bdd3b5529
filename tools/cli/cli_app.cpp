#include "cli_util.h"

#include "settings/settings.h"

#include <QCoreApplication>

namespace qtx::cli {

void EnsureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "qtx750-cli";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    // The same names as the programmer's, so both keep their backups in one folder.
    QCoreApplication::setOrganizationName(qtx::Settings::identity());
    QCoreApplication::setApplicationName(qtx::Settings::identity());
}

}  // namespace qtx::cli
