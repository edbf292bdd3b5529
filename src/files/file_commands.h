#pragma once

class QWidget;

namespace qtx {

struct AppContext;

// The File menu's Open, Save and Print commands.
void OpenDataFile(AppContext &ctx, QWidget *parent);
void SaveDataFile(AppContext &ctx, QWidget *parent);
void PrintEditors(AppContext &ctx, QWidget *parent);

}  // namespace qtx
