#pragma once

#include "image/memory_image.h"

#include <QString>

namespace qtx {

// Every image read from a radio and every image about to be written to one is
// kept in the user's data folder, so a technician can always go back.
enum class BackupDirection { Read, Write };

// The folder the copies go to: the application data folder + "/backups".
QString BackupFolder();

// Keeps a copy of `image` named by date, time and direction
// ("2026-12-13_14-05-09-123_read.QTX") and deletes the oldest beyond `keep`.
// Returns the path written, or an empty text when the copy could not be made
// (a backup never stops a transfer).
QString KeepBackup(const MemoryImage &image, BackupDirection direction, int keep = 100,
                   const QString &folder = BackupFolder());

}  // namespace qtx
