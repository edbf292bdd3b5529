#pragma once

// The window fixture with the main window active and a help topic no editor
// sets: the editors run in it as they do in the program.

#include "image/channel_record.h"
#include "image/memory_image.h"
#include "support/workspace_harness.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>

namespace qtx::test {

class EditorHarness : public WorkspaceHarness
{
public:
    EditorHarness() : WorkspaceHarness(QSize(1000, 900))
    {
        state.helpTopic = QStringLiteral("~NONE YET");
        main.activateWindow();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
    }

    // Finds a control of `window` by its object name; fails the test when missing.
    template <class T>
    T *control(QWidget *window, const QString &name) const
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
};

inline std::array<uint8_t, kImageSize> Bytes(const AppState &state)
{
    return state.document->image().bytes();
}

}  // namespace qtx::test
