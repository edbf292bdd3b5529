// Print into a PDF file: two pages, the system editor then the channel editor.
#include "file_test_harness.h"

#include "editors/editor_windows.h"
#include "files/file_commands.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>
#include <QSet>
#include <QStandardPaths>
#include <QtTest>

using namespace qtx;
using namespace qtx::test;
using Shown = ScriptedDialogService::Shown;

namespace {

constexpr int kRenderDpi = 96;

// The area of a page image that is not paper-white.
QRect InkBox(const QImage &page)
{
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x) {
            if (qRed(line[x]) < 250 || qGreen(line[x]) < 250 || qBlue(line[x]) < 250) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels clearly darker than the window background: text, frames, boxes.
int DarkPixels(const QImage &page)
{
    int count = 0;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            count += qGray(line[x]) < 100 ? 1 : 0;
    }
    return count;
}

QSize WindowSize(AppContext &ctx, QWidget *(*show)(AppContext &), const QString &key)
{
    QWidget *window = show(ctx);
    const QSize size = window ? window->size() : QSize();
    ctx.workspace.close(key);
    return size;
}

}  // namespace

class TestPrint : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsBothEditorsOnePageEach();
    void cancelledPrintWritesNothing();
    void unconfirmedEditsAreNotPrinted();
    void printsInInkWhateverTheTheme();

private:
    // Prints into a PDF file and gives its pages as images, or an empty list.
    QList<QImage> printPages(FileHarness &h);

    QString m_pdftoppm;
};

void TestPrint::initTestCase()
{
    m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
}

void TestPrint::printsBothEditorsOnePageEach()
{
    if (m_pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to look at the printed pages");

    FileHarness h;
    SetSaved(*h.state.document, false);
    const QByteArray imageBefore = ImageBytes(h.state.document->image());
    const QSize sysSize = WindowSize(h.ctx, &ShowSysData, keys::SysData);
    const QSize chanSize = WindowSize(h.ctx, &ShowChanData, keys::ChanData);
    QVERIFY(sysSize.isValid() && chanSize.isValid());
    QVERIFY2(sysSize != chanSize, "the two windows must be told apart by their size");

    const QString pdf = h.path(QStringLiteral("report.pdf"));
    h.dialogs.configurePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    h.openStandInChild(keys::Help);
    PrintEditors(h.ctx, &h.main);

    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));  // the print dialog, no message
    QCOMPARE(h.dialogs.shown[0].kind, Shown::Print);
    QVERIFY(!h.workspace->find(keys::Help));
    QVERIFY(!h.workspace->find(keys::SysData));
    QVERIFY(!h.workspace->find(keys::ChanData));
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
    QCOMPARE(ImageBytes(h.state.document->image()), imageBefore);
    QVERIFY(!h.state.document->isSaved());
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QString prefix = h.path(QStringLiteral("page"));
    QProcess render;
    render.start(m_pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(kRenderDpi), pdf, prefix});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    const QStringList pages = QDir(h.dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(pages.size(), 2);

    // Keep the pages to look at after the run.
    const QString artifacts = qEnvironmentVariable("QTX_ARTIFACTS");
    if (!artifacts.isEmpty()) {
        QDir().mkpath(artifacts + QStringLiteral("/print"));
        const QStringList names{QStringLiteral("page-1-system-data.png"), QStringLiteral("page-2-channel-data.png")};
        for (int i = 0; i < 2; ++i) {
            const QString target = artifacts + QStringLiteral("/print/") + names[i];
            QFile::remove(target);
            QFile::copy(h.dir.filePath(pages[i]), target);
        }
    }

    // Each page holds one window's picture at its screen size from the top-left
    // corner of the printable area: the system editor first, then the channels.
    const double screenDpi = h.main.logicalDpiX();
    const QList<QSize> expected{sysSize, chanSize};
    for (int i = 0; i < 2; ++i) {
        QImage page(h.dir.filePath(pages[i]));
        QVERIFY(!page.isNull());
        page = page.convertToFormat(QImage::Format_RGB32);
        const QRect ink = InkBox(page);
        QVERIFY2(!ink.isEmpty(), qPrintable(pages[i] + " is blank"));
        const QSizeF onPaper = QSizeF(expected[i]) * (kRenderDpi / screenDpi);
        QVERIFY2(std::abs(ink.width() - onPaper.width()) <= 3 && std::abs(ink.height() - onPaper.height()) <= 3,
                 qPrintable(QStringLiteral("%1: picture %2x%3, window %4x%5")
                                .arg(pages[i])
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(onPaper.width())
                                .arg(onPaper.height())));
        QVERIFY2(ink.left() < kRenderDpi && ink.top() < kRenderDpi, "the picture starts at the top-left corner");
        QVERIFY2(DarkPixels(page.copy(ink)) > 200, qPrintable(pages[i] + " shows no controls or text"));
    }
}

void TestPrint::cancelledPrintWritesNothing()
{
    FileHarness h;
    const QString pdf = h.path(QStringLiteral("report.pdf"));
    h.dialogs.configurePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    h.dialogs.printAnswers = {false};
    h.openStandInChild(keys::Help);
    h.state.helpTopic = QStringLiteral("~BAND");
    PrintEditors(h.ctx, &h.main);

    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));
    QCOMPARE(h.dialogs.shown[0].kind, Shown::Print);
    QVERIFY(!QFileInfo::exists(pdf));
    QVERIFY(!h.workspace->find(keys::Help));
    QVERIFY(!h.workspace->find(keys::SysData));
    QVERIFY(!h.workspace->find(keys::ChanData));
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
}

void TestPrint::unconfirmedEditsAreNotPrinted()
{
    FileHarness h;
    const QByteArray imageBefore = ImageBytes(h.state.document->image());
    QWidget *editor = ShowSysData(h.ctx);
    QVERIFY(editor);
    auto *speed = editor->findChild<QComboBox *>(QStringLiteral("cmbScanSpeed"));
    QVERIFY(speed);
    speed->setCurrentIndex(10);  // "120mS", never confirmed with OK
    QCOMPARE(speed->currentText(), QStringLiteral("120mS"));

    // Each window printed is loaded afresh from the image: see what it shows
    // as it opens.
    QStringList opened;
    QString printedSpeed;
    QObject::connect(h.workspace, &Workspace::opened, h.workspace, [&](const QString &key) {
        opened << key;
        if (key == keys::SysData) {
            if (auto *list = h.workspace->find(key)->findChild<QComboBox *>(QStringLiteral("cmbScanSpeed")))
                printedSpeed = list->currentText();
        }
    });
    const QString pdf = h.path(QStringLiteral("report.pdf"));
    h.dialogs.configurePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    PrintEditors(h.ctx, &h.main);

    QCOMPARE(opened, (QStringList{keys::SysData, keys::ChanData}));
    QCOMPARE(printedSpeed, QStringLiteral("50mS"));
    QVERIFY(QFileInfo(pdf).size() > 0);
    QVERIFY(!h.workspace->find(keys::SysData));
    QCOMPARE(ImageBytes(h.state.document->image()), imageBefore);
    QVERIFY(h.dialogs.messageTexts().isEmpty());
}

QList<QImage> TestPrint::printPages(FileHarness &h)
{
    const QString pdf = h.path(QStringLiteral("report.pdf"));
    h.dialogs.configurePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    PrintEditors(h.ctx, &h.main);
    const QString prefix = h.path(QStringLiteral("page"));
    QProcess render;
    render.start(m_pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(kRenderDpi), pdf, prefix});
    if (!render.waitForFinished(30000) || render.exitCode() != 0)
        return {};
    QList<QImage> pages;
    for (const QString &name : QDir(h.dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name))
        pages << QImage(h.dir.filePath(name)).convertToFormat(QImage::Format_RGB32);
    return pages;
}

void TestPrint::printsInInkWhateverTheTheme()
{
    if (m_pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to look at the printed pages");

    // A dark desktop: light text on dark windows and boxes.
    const QPalette before = QApplication::palette();
    QPalette dark(QColor(0xE0, 0xE0, 0xE0), QColor(0x20, 0x20, 0x20), QColor(0x40, 0x40, 0x40),
                  QColor(0x10, 0x10, 0x10), QColor(0x28, 0x28, 0x28), QColor(0xF0, 0xF0, 0xF0),
                  QColor(0x18, 0x18, 0x18));
    dark.setColor(QPalette::ButtonText, QColor(0xF0, 0xF0, 0xF0));
    QApplication::setPalette(dark);
    const auto restore = qScopeGuard([&before] { QApplication::setPalette(before); });

    // Where each control lies in its window, and the windows themselves to see
    // their screen colours afterwards. Every kind of control is looked at: a
    // kind drawn by another path (a list's box, a check box's square) can keep
    // the dark theme where the labels do not.
    struct Control
    {
        QString kind;
        QString name;
        QRect rect;  // in the window
        bool enabled;
        QPointer<QWidget> widget;
        QPalette screen;  // its colours on the screen as the window opened
    };
    const auto kindOf = [](const QWidget *widget) -> QString {
        if (qobject_cast<const QLabel *>(widget))
            return QStringLiteral("label");
        if (qobject_cast<const QLineEdit *>(widget))
            return QStringLiteral("text box");
        if (qobject_cast<const QComboBox *>(widget))
            return QStringLiteral("list");
        if (qobject_cast<const QCheckBox *>(widget))
            return QStringLiteral("check box");
        if (qobject_cast<const QRadioButton *>(widget))
            return QStringLiteral("option button");
        return QString();
    };
    QList<QList<Control>> controls;
    QList<QPointer<QWidget>> windows;
    FileHarness h;
    QObject::connect(h.workspace, &Workspace::opened, h.workspace, [&](const QString &key) {
        QWidget *window = h.workspace->find(key);
        windows << window;
        QList<Control> onPage;
        for (QWidget *child : window->findChildren<QWidget *>()) {
            const QString kind = kindOf(child);
            // A list's own text box is looked at as part of the list.
            if (kind.isEmpty() || !child->isVisible() || qobject_cast<QComboBox *>(child->parentWidget()))
                continue;
            onPage.append({kind, child->objectName(), QRect(child->mapTo(window, QPoint(0, 0)), child->size()),
                           child->isEnabled(), child, child->palette()});
        }
        controls << onPage;
    });
    const QList<QImage> pages = printPages(h);
    QCOMPARE(pages.size(), 2);
    QCOMPARE(controls.size(), 2);

    const double scale = kRenderDpi / h.main.logicalDpiX();
    QSet<QString> kindsSeen;
    QStringList notInInk;  // every control that is not, to see them all at once
    for (int page = 0; page < 2; ++page) {
        const QImage &image = pages[page];
        const QRect window = InkBox(image);
        QVERIFY(!window.isEmpty());
        // The window's face, just inside its bottom-right corner, where no control lies.
        const int face = qGray(image.pixel(window.bottomRight() - QPoint(3, 3)));
        QVERIFY2(face >= 200,
                 qPrintable(QStringLiteral("page %1: the window face is %2 of 255").arg(page + 1).arg(face)));
        QVERIFY(controls[page].size() >= 4);
        for (const Control &control : controls[page]) {
            kindsSeen.insert(control.kind);
            // A pixel in from the edge: the page image's rounding may take in
            // the face beside the control.
            const QRect area = QRect(window.topLeft() + control.rect.topLeft() * scale, control.rect.size() * scale)
                                   .adjusted(1, 1, -1, -1);
            // The control's ground is what most of its pixels show; its ink
            // (text, a frame, a mark) the darkest.
            QMap<int, int> greys;
            int darkest = 255;
            for (int y = area.top(); y <= area.bottom(); ++y) {
                for (int x = area.left(); x <= area.right(); ++x) {
                    const int grey = qGray(image.pixel(x, y));
                    ++greys[grey / 16];
                    darkest = std::min(darkest, grey);
                }
            }
            int ground = 0;
            for (auto it = greys.cbegin(); it != greys.cend(); ++it) {
                if (it.value() > greys.value(ground))
                    ground = it.key();
            }
            const QString where = QStringLiteral("page %1, %2 %3: ground %4, ink %5")
                                      .arg(page + 1)
                                      .arg(control.kind, control.name)
                                      .arg(ground * 16)
                                      .arg(darkest);
            // A carrier row's "----" is grey by design, and its thin dashes come
            // out lighter still at the screen's resolution; but clearly darker
            // than the ground.
            if (ground * 16 < 192 || darkest > (control.enabled ? 96 : 160))
                notInInk << where;
        }
    }
    QVERIFY2(notInInk.isEmpty(), qPrintable(notInInk.join(QStringLiteral("; "))));
    const QSet<QString> allKinds{QStringLiteral("label"), QStringLiteral("text box"), QStringLiteral("list"),
                                 QStringLiteral("check box"), QStringLiteral("option button")};
    QCOMPARE(kindsSeen, allKinds);
    // The windows on the screen kept the desktop's colours, and so did every
    // control in them.
    for (const QList<Control> &onPage : controls) {
        for (const Control &control : onPage) {
            QVERIFY(control.widget);
            for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button, QPalette::Text,
                                             QPalette::ButtonText, QPalette::WindowText}) {
                QVERIFY2(control.widget->palette().color(role) == control.screen.color(role), qPrintable(control.name));
            }
        }
    }
    for (const QPointer<QWidget> &window : windows) {
        QVERIFY(window);  // closed, not yet deleted
        QCOMPARE(window->palette().color(QPalette::Window), dark.color(QPalette::Window));
        QCOMPARE(window->palette().color(QPalette::WindowText), dark.color(QPalette::WindowText));
        QVERIFY(!window->testAttribute(Qt::WA_SetPalette));
    }
}

QTEST_MAIN(TestPrint)
#include "tst_print.moc"
