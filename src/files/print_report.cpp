// Print: the two editor windows, one page each
#include "files/file_commands.h"

#include "app/app_state.h"
#include "app/dialog_service.h"
#include "app/workspace.h"
#include "editors/editor_windows.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QWidget>

#include <cmath>

namespace qtx {

namespace {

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
    picture.fill(window->palette().color(window->backgroundRole()));
    window->render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);

    const QRectF target(0, 0, screenSize.width() * scale, screenSize.height() * scale);
    painter.drawImage(target, picture);
}

}  // namespace

void PrintEditors(AppContext &ctx, QWidget *parent)
{
    AppState &state = ctx.state;
    if (state.transferBusy)
        return;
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
    state.helpTopic = QString::fromLatin1(kTopicAbout);
}

}  // namespace qtx
