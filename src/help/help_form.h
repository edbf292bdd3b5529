// frmHelp: the section of the help file for the current topic
#pragma once

#include <QWidget>

class QListWidget;
class QPushButton;

namespace qtx {

struct AppContext;

// The help window. Its constructor is its load handler: caption from the
// current topic, List1 filled once from the help file; it is not refreshed
// while it stays open.
class HelpForm : public QWidget
{
    Q_OBJECT
public:
    explicit HelpForm(AppContext &ctx, QWidget *parent = nullptr);

protected:
    // Escape closes the window, as its Close button does.
    void keyPressEvent(QKeyEvent *event) override;

private:
    AppContext &m_ctx;
    QListWidget *m_list;
    QPushButton *m_close;
};

}  // namespace qtx
