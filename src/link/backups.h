#pragma once

#include "image/memory_image.h"
#include "image/result.h"
#include "transfer/radio_protocol.h"

#include <QString>

#include <optional>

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

// RadioSession::write keeps this copy off the radio's timing; the window
// still uses this until it drives the radio through a session.
// Passes a write's progress on to `inner` and keeps the backup of the image
// being written the moment the radio has acknowledged the write command:
// a radio that never answers leaves no copy behind, and the copy is on disk
// before the first block changes the radio.
class BackupBeforeWrite : public TransferObserver
{
public:
    BackupBeforeWrite(TransferObserver &inner, const MemoryImage &image, const QString &folder = BackupFolder());

    void handshakeAnswered(const HandshakeAnswer &answer) override;
    void progressShown() override { m_inner.progressShown(); }
    void progressValue(int value) override { m_inner.progressValue(value); }
    void progressClosed() override { m_inner.progressClosed(); }

    // Nothing while the radio has not answered; then the copy's path, or why
    // no copy could be kept.
    const std::optional<Result<QString>> &kept() const { return m_kept; }

private:
    TransferObserver &m_inner;
    const MemoryImage &m_image;
    QString m_folder;
    std::optional<Result<QString>> m_kept;
};

}  // namespace qtx
