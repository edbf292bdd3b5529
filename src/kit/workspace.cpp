#include "kit/workspace.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace qtx {

int TwipsToPixels(int twips, double logicalDpi)
{
    return static_cast<int>(std::lround(twips * logicalDpi / 1440.0));
}

double PixelsToTwips(int pixels, double logicalDpi)
{
    return pixels * 1440.0 / logicalDpi;
}

int TwipsToPixels(int twips, const QWidget *onScreenOf)
{
    double dpi = 96.0;
    if (onScreenOf)
        dpi = onScreenOf->logicalDpiX();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInchX();
    return TwipsToPixels(twips, dpi);
}

QPoint CenterChildPosition(double parentWidth, double parentHeight, double childWidth, double childHeight)
{
    // std::nearbyint rounds halves to the even neighbour in the default mode.
    const int left = static_cast<int>(std::nearbyint(parentWidth / 2 - childWidth / 2));
    int top = static_cast<int>(std::nearbyint(parentHeight / 3 - childHeight / 2));
    if (top < 0)
        top = 500;
    return QPoint(left, top);
}

Workspace::Workspace(QMdiArea *area, QWidget *mainWindow) : QObject(mainWindow), m_area(area), m_main(mainWindow) {}

QMdiSubWindow *Workspace::subWindow(const QString &key) const
{
    QMdiSubWindow *sub = m_children.value(key);
    // A closed window may wait for its deletion; it no longer counts as open.
    if (!sub || sub->isHidden())
        return nullptr;
    return sub;
}

QWidget *Workspace::find(const QString &key) const
{
    QMdiSubWindow *sub = subWindow(key);
    return sub ? sub->widget() : nullptr;
}

QWidget *Workspace::show(const QString &key, const std::function<QWidget *()> &make)
{
    if (QMdiSubWindow *sub = subWindow(key)) {
        sub->raise();
        m_area->setActiveSubWindow(sub);
        return sub->widget();
    }
    QWidget *content = make();
    QMdiSubWindow *sub = m_area->addSubWindow(content,
                                              Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                                                  | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setObjectName(key);
    m_children.insert(key, sub);
    sub->adjustSize();
    centerChild(sub);
    sub->show();
    m_area->setActiveSubWindow(sub);
    emit opened(key);
    return content;
}

bool Workspace::close(const QString &key)
{
    QMdiSubWindow *sub = subWindow(key);
    if (!sub)
        return true;
    return sub->close();
}

void Workspace::closeOtherForms(const QString &name)
{
    for (const QString &key : {keys::ChanData, keys::Help, keys::SysData, keys::Debug, keys::Com}) {
        if (name != key)
            close(key);
    }
}

void Workspace::centerChild(QMdiSubWindow *sub) const
{
    const double dpi = m_main->logicalDpiX();
    const QSize parent = m_main->frameGeometry().size();
    const QSize child = sub->frameGeometry().size();
    const QPoint twips = CenterChildPosition(PixelsToTwips(parent.width(), dpi), PixelsToTwips(parent.height(), dpi),
                                             PixelsToTwips(child.width(), dpi), PixelsToTwips(child.height(), dpi));
    sub->move(TwipsToPixels(twips.x(), dpi), TwipsToPixels(twips.y(), dpi));
}

void CloseChildWindow(QWidget *content)
{
    if (auto *sub = qobject_cast<QMdiSubWindow *>(content->parentWidget()))
        sub->close();
    else
        content->close();
}

}  // namespace qtx
