#pragma once

class QString;
class QWidget;

namespace qtx {

struct AppContext;

// The File menu's Open, Save and Print commands. The Open and Save dialogs
// start in the folder where the last of them ended.
void OpenDataFile(AppContext &ctx, QWidget *parent);
void SaveDataFile(AppContext &ctx, QWidget *parent);

// Open with the path already given (a file named when the program starts or
// dropped on its window): everything File > Open does after its dialog, with
// the same checks and questions.
void OpenDataFileAt(AppContext &ctx, QWidget *parent, const QString &path);
void PrintEditors(AppContext &ctx, QWidget *parent);

}  // namespace qtx
