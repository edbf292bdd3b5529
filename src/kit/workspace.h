#pragma once

#include <QMap>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>

class QMdiArea;
class QMdiSubWindow;
class QWidget;

namespace qtx {

struct AppState;
class DialogService;
class SerialDeviceSource;
class Settings;
class Workspace;

// What every window is given: the shared state, the dialogs, the child
// windows and the program's one settings store (a test's own in a test).
struct AppContext
{
    AppState &state;
    DialogService &dialogs;
    Workspace &workspace;
    Settings &settings;
    // The machine's serial devices for the windows that list them; none in a
    // test that gives no list of its own.
    SerialDeviceSource *devices = nullptr;
};

// Keys of the child windows, as CloseOtherForms names them.
namespace keys {
inline const QString ChanData = QStringLiteral("ChanData");
inline const QString Help = QStringLiteral("Help");
inline const QString SysData = QStringLiteral("SysData");
inline const QString Debug = QStringLiteral("Debug");
inline const QString Com = QStringLiteral("Com");
inline const QString ProgressBar = QStringLiteral("ProgressBar");
inline const QString CheckCable = QStringLiteral("CheckCable");
}  // namespace keys

// Twips (1/1440 inch) at the screen's logical dpi: 15 twips a pixel at 96 dpi.
int TwipsToPixels(int twips, double logicalDpi);
double PixelsToTwips(int pixels, double logicalDpi);
int TwipsToPixels(int twips, const QWidget *onScreenOf = nullptr);

// Where CenterChildForm puts a child, in twips, from the outer sizes in twips:
// half the width across, a third of the height down; a negative top becomes 500.
QPoint CenterChildPosition(double parentWidth, double parentHeight, double childWidth, double childHeight);

// The main window's child windows: each exists at most once, is built (its
// constructor is its load handler) when first shown and destroyed when closed.
class Workspace : public QObject
{
    Q_OBJECT
public:
    Workspace(QMdiArea *area, QWidget *mainWindow);

    // The open child window's content widget, or nullptr.
    QWidget *find(const QString &key) const;
    template <class T>
    T *findAs(const QString &key) const
    {
        return qobject_cast<T *>(find(key));
    }

    // Shows `key`: an open window is only brought to the front; otherwise `make`
    // builds it, it is placed with CenterChildForm, shown and activated.
    QWidget *show(const QString &key, const std::function<QWidget *()> &make);

    // Closes `key` if it is open (its close event, the unload handler, runs).
    // Returns false when the window refused to close.
    bool close(const QString &key);

    // Closes, in a fixed order, every child window whose key is not exactly `name`:
    // ChanData, Help, SysData, Debug, Com. The progress window is never closed here.
    void closeOtherForms(const QString &name);

    // Places an MDI child inside the main window (CenterChildForm).
    void centerChild(QMdiSubWindow *sub) const;

    // The outer size of a child window whose content is `client` pixels: the
    // content with the frame and title bar the workspace draws around it.
    QSize childWindowSize(const QSize &client) const;

signals:
    void opened(const QString &key);

private:
    QMdiSubWindow *subWindow(const QString &key) const;
    // Scrolls the workspace so that `control`, which just took the focus in
    // one of its windows, shows whole (its top-left part when it is larger
    // than the workspace).
    void keepInView(QWidget *control);

    QMdiArea *m_area;
    QWidget *m_main;
    QMap<QString, QPointer<QMdiSubWindow>> m_children;
};

// Closes the child window that holds `content` (its MDI frame when it has one),
// so the frame goes away with it and the content's close event still runs.
void CloseChildWindow(QWidget *content);

}  // namespace qtx
