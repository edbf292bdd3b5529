// Open and Save (Print is in print_report.cpp)
#include "files/file_commands.h"

#include "files/start_folder.h"
#include "image/data_file.h"
#include "image/memory_image.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"
#include "settings/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

namespace qtx {

namespace {

const QString kOpenFilter = QStringLiteral("QTX750 Files (*.QTX)");
const QString kSaveFilter = QStringLiteral("QTX-750 Files (*.QTX)");
const QString kDataExtension = QStringLiteral("QTX");

using Button = DialogService::Button;
using Icon = DialogService::Icon;

// The next dialog starts in the folder of the path this one gave, also when the
// file itself is then refused: that is where the user was looking.
void RememberFolderOf(Settings &settings, const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        settings.setLastFolder(folder);
}

std::string LocalPath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// A file in the sense of "does the file exist": folders do not count. A named
// pipe or a device exists; the loader refuses it as the wrong type of file.
bool FileExists(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void SayToUser(AppContext &ctx, QWidget *parent, const QString &text)
{
    ctx.dialogs.message(parent, text, QString::fromLatin1(kAppTitle), DialogService::Ok, Icon::None);
}

// "Wrong File Type!" stays the first line, as the user knows it; the second
// names the file and says why it is not a data file, as the core words it
// ("longer than 128 bytes (129), not a QTX-750 data file"), since from the
// first line alone a file of the right name cannot be told from one the
// program does not read at all.
void SayWrongType(AppContext &ctx, QWidget *parent, const QString &path, const QString &why)
{
    SayToUser(ctx, parent, QStringLiteral("Wrong File Type!\n%1: %2").arg(QFileInfo(path).fileName(), why));
}

// Open from the point where a path has been chosen: the file must exist, carry
// the extension, hold a usable image, and unsaved data is given up only on Yes.
void LoadChosenFile(AppContext &ctx, QWidget *parent, const QString &path)
{
    AppState &state = ctx.state;
    if (!FileExists(path)) {
        SayToUser(ctx, parent, QStringLiteral("File Not Found!"));
        return;
    }
    if (QString::fromStdString(ExtensionOf(LocalPath(path))).toUpper() != kDataExtension) {
        SayWrongType(ctx, parent, path, QStringLiteral("the name does not end in .QTX"));
        return;
    }
    // Read into a copy first: the image is replaced by a whole, usable file or
    // not at all. Anything but a regular file of exactly 128 bytes is not a
    // data file, whatever its name.
    const DataFileResult<MemoryImage> staging = ReadDataFile(LocalPath(path));
    if (!staging) {
        const DataFileError error = staging.kind();
        if (error == DataFileError::NotAFile || error == DataFileError::WrongSize || error == DataFileError::Unusable)
            SayWrongType(ctx, parent, path, QString::fromLocal8Bit(staging.detail().c_str()));
        // A file that cannot be read at all ends the command quietly, as a
        // cancelled dialog does.
        return;
    }
    const bool loadAnyway = state.document->isSaved()
        || ctx.dialogs.message(parent, QStringLiteral("Current Data Not Saved!\r\nLoad New Data Anyway?"),
                               QStringLiteral("Data Not Saved"), DialogService::Yes | DialogService::No,
                               Icon::Exclamation)
            == DialogService::Yes;
    if (loadAnyway)
        state.document->replace(staging.value(), true);
}

}  // namespace

QString DataFolder(const AppContext &ctx)
{
    return StartFolder({ctx.settings.lastFolder(), ctx.state.programDir,
                        QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation), QDir::homePath()});
}

void OpenDataFile(AppContext &ctx, QWidget *parent)
{
    AppState &state = ctx.state;
    state.helpTopic = HelpTopicText(HelpTopic::LoadFile);
    ctx.workspace.closeOtherForms(QString());

    const QString path = ctx.dialogs.openFileName(parent, DataFolder(ctx), kOpenFilter);
    if (!path.isEmpty()) {
        RememberFolderOf(ctx.settings, path);
        LoadChosenFile(ctx, parent, path);
    }
    state.helpTopic = HelpTopicText(HelpTopic::About);
}

void OpenDataFileAt(AppContext &ctx, QWidget *parent, const QString &path)
{
    AppState &state = ctx.state;
    state.helpTopic = HelpTopicText(HelpTopic::LoadFile);
    ctx.workspace.closeOtherForms(QString());
    if (!path.isEmpty())
        LoadChosenFile(ctx, parent, path);
    state.helpTopic = HelpTopicText(HelpTopic::About);
}

QString SaveImageAs(AppContext &ctx, QWidget *parent, const MemoryImage &image, const QString &proposedName)
{
    for (;;) {
        // Each round proposes the image's own name again, not the one just chosen.
        const QString proposed = DataFolder(ctx) + QLatin1Char('/') + proposedName + QStringLiteral(".QTX");
        const QString path = ctx.dialogs.saveFileName(parent, proposed, kSaveFilter, kDataExtension);
        if (path.isEmpty())
            return QString();
        RememberFolderOf(ctx.settings, path);

        if (FileExists(path)) {
            const Button answer = ctx.dialogs.message(parent, QStringLiteral("File Exists...Overwrite it?"),
                                                      QStringLiteral("File Warning"),
                                                      DialogService::Yes | DialogService::No | DialogService::Cancel,
                                                      Icon::Exclamation, DialogService::Cancel);
            if (answer == DialogService::No)
                continue;
            if (answer != DialogService::Yes)
                return QString();
        }

        const DataFileResult<> saved = WriteDataFile(LocalPath(path), image);
        if (saved)
            return path;
        // The old file is still there (the write goes through a temporary
        // file), but the user must know the data is not on disk.
        ctx.dialogs.message(parent,
                            QStringLiteral("Could not save %1:\n%2")
                                .arg(QDir::toNativeSeparators(path), QString::fromLocal8Bit(saved.detail().c_str())),
                            QString::fromLatin1(kAppTitle), DialogService::Ok, Icon::Critical);
        return QString();
    }
}

void SaveDataFile(AppContext &ctx, QWidget *parent)
{
    AppState &state = ctx.state;
    ctx.workspace.closeOtherForms(QString());
    state.helpTopic = HelpTopicText(HelpTopic::SaveFile);
    const MemoryImage &image = state.document->image();
    if (!SaveImageAs(ctx, parent, image, QString::fromLatin1(ProposedFileName(image).c_str())).isEmpty())
        state.document->markSaved();
    state.helpTopic = HelpTopicText(HelpTopic::About);
}

}  // namespace qtx
