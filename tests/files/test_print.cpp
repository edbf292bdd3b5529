// Print into a PDF file: two pages, the system editor then the channel editor.
#include "file_test_harness.h"

#include "editors/editor_windows.h"
#include "files/file_commands.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace qtx;
using namespace qtx::test;
using Shown = ScriptedDialogService::Shown;

namespace {

// The resolution pdftoppm is asked to render at; it also scales the expected picture sizes and, as
// one inch of pixels, bounds where the picture may start.
constexpr int kRenderDpi = 96;

// The area of a page image that is not paper-white.
QRect InkBox(const QImage &page)
{
    // The bounds start inverted, with left and top at the far edge and right and bottom at -1, so
    // the first inked pixel sets all four; a pixel counts as ink when any channel is below 250.
    int left = page.width(), top = page.height(), right = -1, bottom = -1;
    for (int y = 0; y < page.height(); ++y) {
        // Reading a scan line as QRgb holds only for 32-bit formats, which is why the caller
        // converts each page to Format_RGB32 first.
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
    // Right still at -1 means no ink, so the result is an empty QRect; the two-point QRect is
    // inclusive, so one inked pixel at (5,7) gives a 1x1 box.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Pixels clearly darker than the window background: text, frames, boxes.
int DarkPixels(const QImage &page)
{
    // Counts pixels with gray below 100; the caller requires more than 200 inside the ink box.
    int count = 0;
    for (int y = 0; y < page.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            count += qGray(line[x]) < 100 ? 1 : 0;
    }
    return count;
}

// Opens an editor only to read its size, then closes it under `key`, so the print opens its own
// windows; a null window yields an invalid QSize, which the caller's isValid check rejects.
QSize WindowSize(AppContext &ctx, QWidget *(*show)(AppContext &), const QString &key)
{
    QWidget *window = show(ctx);
    const QSize size = window ? window->size() : QSize();
    ctx.workspace.close(key);
    return size;
}

}  // namespace

class PrintTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void printsBothEditorsOnePageEach();
    void cancelledPrintWritesNothing();
    void unconfirmedEditsAreNotPrinted();

private:
    QString m_pdftoppm;
};

void PrintTest::initTestCase()
{
    // Empty when pdftoppm is not found; only the page-rendering test needs it and skips without
    // it.
    m_pdftoppm = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
}

void PrintTest::printsBothEditorsOnePageEach()
{
    if (m_pdftoppm.isEmpty())
        QSKIP("pdftoppm (poppler-utils) is needed to look at the printed pages");

    FileHarness h;
    // Cleared so the final check shows that printing does not mark the data as saved.
    h.state.dataSaved = false;
    const QByteArray imageBefore = ImageBytes(h.state.image);
    const QSize sysSize = WindowSize(h.ctx, &ShowSysData, keys::SysData);
    const QSize chanSize = WindowSize(h.ctx, &ShowChanData, keys::ChanData);
    QVERIFY(sysSize.isValid() && chanSize.isValid());
    // Pages are matched to windows by the size of their picture, so equal sizes would leave the
    // page order unproven.
    QVERIFY2(sysSize != chanSize, "the two windows must be told apart by their size");

    const QString pdf = h.path(QStringLiteral("report.pdf"));
    // The scripted dialog hands over the printer, which is sent to a PDF file in the harness
    // directory.
    h.dialogs.configurePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // An open child window, so the test can see that printing closes every child, not only the
    // editors.
    h.openStandInChild(keys::Help);
    PrintEditors(h.ctx, &h.main);

    // Exactly one dialog means the print dialog appeared and no message box followed.
    QCOMPARE(h.dialogs.shown.size(), std::size_t(1));  // the print dialog, no message
    QCOMPARE(h.dialogs.shown[0].kind, Shown::Print);
    QVERIFY(!h.workspace->find(keys::Help));
    QVERIFY(!h.workspace->find(keys::SysData));
    QVERIFY(!h.workspace->find(keys::ChanData));
    // The topic the harness constructor set is expected back after the print.
    QCOMPARE(h.state.helpTopic, QStringLiteral("~ABOUT"));
    QCOMPARE(ImageBytes(h.state.image), imageBefore);
    QVERIFY(!h.state.dataSaved);
    QVERIFY(QFileInfo(pdf).size() > 0);

    const QString prefix = h.path(QStringLiteral("page"));
    QProcess render;
    // pdftoppm writes one PNG per page under the prefix; listing them by name gives the page
    // order.
    render.start(m_pdftoppm, {QStringLiteral("-png"), QStringLiteral("-r"), QString::number(kRenderDpi), pdf, prefix});
    QVERIFY(render.waitForFinished(30000));
    QCOMPARE(render.exitCode(), 0);
    const QStringList pages = QDir(h.dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    QCOMPARE(pages.size(), 2);

    // Keep the pages to look at after the run.
    const QString artifacts = qEnvironmentVariable("QTX_ARTIFACTS");
    // QFile::copy will not overwrite a file, so any earlier copy is removed first.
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
        // A 600x400 window on a 96-dpi screen should print as 600x400 pixels at 96 dpi, and as
        // 480x320 from a 120-dpi screen; each side may differ by up to 3.
        const QSizeF onPaper = QSizeF(expected[i]) * (kRenderDpi / screenDpi);
        QVERIFY2(std::abs(ink.width() - onPaper.width()) <= 3 && std::abs(ink.height() - onPaper.height()) <= 3,
                 qPrintable(QStringLiteral("%1: picture %2x%3, window %4x%5")
                                .arg(pages[i])
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(onPaper.width())
                                .arg(onPaper.height())));
        // kRenderDpi pixels are one inch on the rendered page, so the picture must begin within an
        // inch of the top-left corner.
        QVERIFY2(ink.left() < kRenderDpi && ink.top() < kRenderDpi, "the picture starts at the top-left corner");
        // More than 200 dark pixels inside the box tells drawn controls and text apart from a flat
        // filled area.
        QVERIFY2(DarkPixels(page.copy(ink)) > 200, qPrintable(pages[i] + " shows no controls or text"));
    }
}

void PrintTest::cancelledPrintWritesNothing()
{
    FileHarness h;
    const QString pdf = h.path(QStringLiteral("report.pdf"));
    h.dialogs.configurePrinter = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
    };
    // The scripted print dialog answers cancel.
    h.dialogs.printAnswers = {false};
    h.openStandInChild(keys::Help);
    // A topic other than the harness default, so resetting it to "~ABOUT" is visible even after a
    // cancel.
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

void PrintTest::unconfirmedEditsAreNotPrinted()
{
    FileHarness h;
    const QByteArray imageBefore = ImageBytes(h.state.image);
    QWidget *editor = ShowSysData(h.ctx);
    QVERIFY(editor);
    auto *speed = editor->findChild<QComboBox *>(QStringLiteral("cmbScanSpeed"));
    QVERIFY(speed);
    // Changed on the open editor only; without OK the image keeps its own scan speed.
    speed->setCurrentIndex(10);  // "120mS", never confirmed with OK
    QCOMPARE(speed->currentText(), QStringLiteral("120mS"));

    // Each window printed is loaded afresh from the image: see what it shows
    // as it opens.
    QStringList opened;
    QString printedSpeed;
    // Runs as the print opens each window, recording the order and what the scan-speed list shows
    // at that moment.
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

    // Both editors opened in turn, the system one first; "50mS" is the speed held in the image,
    // showing the printed window was loaded afresh rather than reused with the unconfirmed edit.
    QCOMPARE(opened, (QStringList{keys::SysData, keys::ChanData}));
    QCOMPARE(printedSpeed, QStringLiteral("50mS"));
    QVERIFY(QFileInfo(pdf).size() > 0);
    // The edited editor is closed by the print as well.
    QVERIFY(!h.workspace->find(keys::SysData));
    QCOMPARE(ImageBytes(h.state.image), imageBefore);
    // A successful print shows no message.
    QVERIFY(h.dialogs.messageTexts().isEmpty());
}

QTEST_MAIN(PrintTest)
#include "test_print.moc"
