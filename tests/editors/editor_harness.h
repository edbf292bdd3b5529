#pragma once

// A main window with its MDI area, the shared state and a scripted dialog
// service: the editors run in it as they do in the program.

#include "app/app_state.h"
#include "app/dialog_service.h"
#include "app/workspace.h"
#include "support/document_setup.h"
#include "image/channel_record.h"
#include "image/memory_image.h"

#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMdiArea>
#include <QTest>

#include <memory>

namespace qtx::test {

class EditorHarness
{
public:
    EditorHarness()
    {
        state.helpTopic = QStringLiteral("~NONE YET");
        main = std::make_unique<QMainWindow>();
        area = new QMdiArea;
        main->setCentralWidget(area);
        workspace = new Workspace(area, main.get());  // owned by the main window
        ctx = std::make_unique<AppContext>(AppContext{state, dialogs, *workspace});
        main->resize(1000, 900);
        main->show();
        main->activateWindow();
        QApplication::setActiveWindow(main.get());
        QVERIFY(QTest::qWaitForWindowActive(main.get()));
    }

    // Finds a control of `window` by its object name; fails the test when missing.
    template<class T> T *control(QWidget *window, const QString &name) const
    {
        T *found = window ? window->findChild<T *>(name) : nullptr;
        if (!found)
            qWarning("no control %s", qPrintable(name));
        return found;
    }

    // Types into a masked box as a user does: focus, select all, keys.
    static void typeInto(QLineEdit *box, const QString &text)
    {
        box->setFocus(Qt::MouseFocusReason);
        box->selectAll();
        if (text.isEmpty())
            QTest::keyClick(box, Qt::Key_Backspace);
        else
            QTest::keyClicks(box, text);
    }

    // Types any text, one key per character, as a keyboard layout or an input
    // method hands it over (QTest's key clicks know only ASCII).
    static void typeText(QWidget *widget, const QString &text)
    {
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

    // Drops the windows that were closed (they delete themselves later).
    static void settle() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    AppState state;
    ScriptedDialogService dialogs;
    std::unique_ptr<QMainWindow> main;
    QMdiArea *area = nullptr;
    Workspace *workspace = nullptr;
    std::unique_ptr<AppContext> ctx;
};

inline std::array<uint8_t, kImageSize> Bytes(const AppState &state)
{
    return state.document->image().bytes();
}

}  // namespace qtx::test
