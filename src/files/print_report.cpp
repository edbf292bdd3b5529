// Print: the two editor windows, one page each
#include "files/file_commands.h"

#include "editors/editor_windows.h"
#include "kit/app_state.h"
#include "kit/dialog_service.h"
#include "kit/workspace.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPrinter>
#include <QWidget>

#include <cmath>

namespace qtx {

namespace {

// Paper takes ink, whatever the desktop's colours: black text on the light
// grey face the windows were drawn with, white boxes, and disabled text (a
// carrier row's "----") still clearly readable.
QPalette InkPalette()
{
    const QColor ink(Qt::black);
    const QColor paper(Qt::white);
    const QColor face(0xF0, 0xF0, 0xF0);
    // Window text, window, light, dark, mid, text, base: every colour group.
    QPalette palette(ink, face, paper, QColor(0x80, 0x80, 0x80), QColor(0xA0, 0xA0, 0xA0), ink, paper);
    palette.setColor(QPalette::ButtonText, ink);
    palette.setColor(QPalette::BrightText, ink);
    palette.setColor(QPalette::Highlight, QColor(0xD0, 0xD0, 0xD0));
    palette.setColor(QPalette::HighlightedText, ink);
    palette.setColor(QPalette::PlaceholderText, QColor(0x40, 0x40, 0x40));
    const QColor greyText(0x50, 0x50, 0x50);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, greyText);
    return palette;
}

// A widget's colours on the screen, to give back after the picture is drawn.
struct ScreenPalette
{
    QWidget *widget;
    QPalette palette;
    bool own;  // set on the widget itself, not taken from its parent
};

// The window's picture at its screen size, drawn at the page's top-left corner.
// It is rendered into an image with more pixels than the screen has, so the
// paper copy keeps its physical size and stays sharp.
void PrintWindowImage(QPainter &painter, QPrinter &printer, QWidget *window)
{
    const QSize screenSize = window->size();
    const double screenDpi = window->logicalDpiX() > 0 ? window->logicalDpiX() : 96.0;
    const double scale = printer.resolution() / screenDpi;
    constexpr qreal kOversample = 3.0;

    QImage picture(QSize(std::lround(screenSize.width() * kOversample), std::lround(screenSize.height() * kOversample)),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(kOversample);

    // Only the picture is drawn in ink: the palettes go back before the event
    // loop runs again, so the window on the screen is never repainted in them.
    // Each control gets the ink palette itself: one with a style sheet holds a
    // palette of its own (the style sheet's style sets it), and a palette set on
    // the window alone would leave it in the desktop's colours.
    const QList<QWidget *> widgets = QList<QWidget *>{window} + window->findChildren<QWidget *>();
    QList<ScreenPalette> kept;
    kept.reserve(widgets.size());
    const QPalette ink = InkPalette();
    for (QWidget *widget : widgets) {
        kept.append({widget, widget->palette(), widget->testAttribute(Qt::WA_SetPalette)});
        widget->setPalette(ink);
    }
    picture.fill(ink.color(window->backgroundRole()));
    window->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    // The window first, then its children, each as it was: an empty palette
    // gives a widget back to its parent's, as before.
    for (const ScreenPalette &screen : kept)
        screen.widget->setPalette(screen.own ? screen.palette : QPalette());

    const QRectF target(0, 0, screenSize.width() * scale, screenSize.height() * scale);
    painter.drawImage(target, picture);
}

}  // namespace

void PrintEditors(AppContext &ctx, QWidget *parent)
{
    ctx.workspace.closeOtherForms(QString());

    QPrinter printer(QPrinter::HighResolution);
    if (ctx.dialogs.printDialog(parent, printer)) {
        QPainter painter;
        if (painter.begin(&printer)) {
            // Each editor loads afresh from the image, so the paper shows what is
            // stored, never edits that were not confirmed.
            if (QWidget *sysData = ShowSysData(ctx)) {
                PrintWindowImage(painter, printer, sysData);
                ctx.workspace.close(keys::SysData);
                if (printer.newPage()) {
                    if (QWidget *chanData = ShowChanData(ctx)) {
                        PrintWindowImage(painter, printer, chanData);
                        ctx.workspace.close(keys::ChanData);
                    }
                }
            }
            painter.end();
        }
    }
    ctx.state.helpTopic = HelpTopicText(HelpTopic::About);
}

}  // namespace qtx
