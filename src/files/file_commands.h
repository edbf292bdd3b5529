#pragma once

class QString;
class QWidget;

namespace qtx {

struct AppContext;
class MemoryImage;

// The folder a file dialog starts in, from the places of this user and
// program (StartFolder's rule): Open, Save and every window that asks for a
// file.
QString DataFolder(const AppContext &ctx);

// The File menu's Open, Save and Print commands. The Open and Save dialogs
// start in the folder where the last of them ended.
void OpenDataFile(AppContext &ctx, QWidget *parent);
void SaveDataFile(AppContext &ctx, QWidget *parent);

// Open with the path already given (a file named when the program starts or
// dropped on its window): everything File > Open does after its dialog, with
// the same checks and questions.
void OpenDataFileAt(AppContext &ctx, QWidget *parent, const QString &path);
void PrintEditors(AppContext &ctx, QWidget *parent);

// Save's dialog and checks for `image`, which need not be the program's (the
// cable check keeps what it read this way): the dialog proposes
// `proposedName`.QTX in the folder of the last dialog, a file that exists is
// overwritten only on Yes (No asks again), the bytes go through the data-file
// writer, and a write that fails is told. Returns the path written; empty
// when nothing was. Neither the image nor the saved flag changes.
QString SaveImageAs(AppContext &ctx, QWidget *parent, const MemoryImage &image, const QString &proposedName);

}  // namespace qtx
