#pragma once

#include <QWidget>

class QLabel;
class QTextEdit;

namespace qtx {

struct AppContext;
class MemoryImage;

// frmDebug: the 128 bytes of the image as eight rows of sixteen, in hex and as
// characters. A snapshot: it is filled once, when it opens.
class DebugForm : public QWidget
{
    Q_OBJECT
public:
    explicit DebugForm(const MemoryImage &image, QWidget *parent = nullptr);

private:
    QLabel *m_columnHeader;
    QLabel *m_rowHeader;
    QTextEdit *m_text;
};

// Opens the hex dump: every other child window closes first. Refused while a
// radio transfer runs, since the image may be half way through a change.
QWidget *ShowDebug(AppContext &ctx);

}  // namespace qtx
