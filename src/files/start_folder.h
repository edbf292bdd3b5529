#pragma once

#include <QString>

namespace qtx {

// The places the Open and Save dialogs may start in, given rather than looked
// up, so each rule can be tried on folders made for the purpose.
struct StartFolderPlaces
{
    QString remembered;  // where the last Open or Save dialog ended, or empty
    QString program;     // the folder the program runs from
    QString documents;   // the user's documents folder, which may not exist
    QString home;        // the user's home folder
};

// The folder a file dialog starts in: the remembered one while it exists; the
// program's own folder when the user may write to it and it is not a system
// folder (a radio shop keeps its files beside a copy of the program it
// unpacked); the documents folder when it exists; the home folder otherwise.
QString StartFolder(const StartFolderPlaces &places);

// A folder of the system's own (/usr, /opt, /etc and the like), where even a
// user who may write there (root) should not be offered to keep files.
bool IsSystemFolder(const QString &path);

}  // namespace qtx
