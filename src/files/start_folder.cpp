// The folder the Open and Save dialogs start in
#include "files/start_folder.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace qtx {

namespace {

// An empty path counts as no folder, so an unset place falls through to the next rule without
// asking the file system about it.
bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

bool IsSystemFolder(const QString &path)
{
    // Judged by where the folder really is: /usr/local/bin reached through a
    // link elsewhere is still the system's.
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    // A path that does not exist has an empty canonical path, so its absolute form is judged
    // instead; cleanPath drops trailing slashes and "." parts, so "/usr/" still matches "/usr".
    const QString real = QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
    static const QStringList kSystemTops{
        QStringLiteral("/usr"),  QStringLiteral("/opt"),   QStringLiteral("/bin"),   QStringLiteral("/sbin"),
        QStringLiteral("/lib"),  QStringLiteral("/lib32"), QStringLiteral("/lib64"), QStringLiteral("/libx32"),
        QStringLiteral("/etc"),  QStringLiteral("/boot"),  QStringLiteral("/snap"),  QStringLiteral("/var"),
        QStringLiteral("/proc"), QStringLiteral("/sys"),   QStringLiteral("/dev"),   QStringLiteral("/run"),
    };
    if (real == QStringLiteral("/"))
        return true;
    for (const QString &top : kSystemTops) {
        // Matching the top name plus '/' keeps "/usrdata" or "/optional" out, while
        // "/usr/local/bin" and "/var" itself are caught.
        if (real == top || real.startsWith(top + QLatin1Char('/')))
            return true;
    }
    return false;
}

QString StartFolder(const StartFolderPlaces &places)
{
    if (IsFolder(places.remembered))
        return places.remembered;
    // The program folder is returned absolute, while the remembered and documents folders go back
    // exactly as they were given.
    if (IsFolder(places.program) && QFileInfo(places.program).isWritable() && !IsSystemFolder(places.program))
        return QFileInfo(places.program).absoluteFilePath();
    if (IsFolder(places.documents))
        return places.documents;
    return places.home;
}

}  // namespace qtx
