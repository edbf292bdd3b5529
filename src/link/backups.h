#pragma once

#include "image/memory_image.h"
#include "image/result.h"

#include <QString>

namespace qtx {

// Every image read from a radio and every image about to be written to one is
// kept in the user's data folder, so a technician can always go back.
// The bytes of a read that set no band (a blank radio) are kept too, under a
// name of their own, for a look at what the radio sent.
enum class BackupDirection { Read, Write, ReadUnusable };

// How many copies of each kind are kept.
constexpr int kBackupsPerKind = 100;

// The folder the copies go to: the application data folder + "/backups".
QString BackupFolder();

// Keeps a copy of `image` named by date, time and kind
// ("2026-12-13_14-05-09-123_read.QTX"), unless the newest copy in the folder
// already holds the same 128 bytes. Beyond `keep` copies of this kind the
// oldest of this kind go; other kinds are never touched, so the last reads
// survive any number of writes. Returns the path of the copy that holds the
// image (the newest one when it was the same), or why no copy could be kept
// (a backup never stops a transfer; the caller tells the user). Safe to call
// from many threads at once: the copies are kept one after another.
Result<QString> KeepBackup(const MemoryImage &image, BackupDirection direction, int keep = kBackupsPerKind,
                           const QString &folder = BackupFolder());

}  // namespace qtx
