#include "kit/workspace.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QScrollBar>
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

namespace {

constexpr Qt::WindowFlags kChildFlags = Qt::SubWindow | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
    | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;

// How far to scroll along one axis so that [start, start + length) lies inside
// [0, room); the start wins when the control is longer than the room.
int ScrollToShow(int start, int length, int room)
{
    if (start < 0 || length > room)
        return start;
    const int end = start + length;
    return end > room ? end - room : 0;
}

}  // namespace

Workspace::Workspace(QMdiArea *area, QWidget *mainWindow) : QObject(mainWindow), m_area(area), m_main(mainWindow)
{
    // Tab, Shift+Tab or a click may take the focus to a control the workspace
    // has scrolled out of sight (the channel editor's last rows in a small
    // main window): the user must see the field being typed into.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { keepInView(now); });
}

void Workspace::keepInView(QWidget *control)
{
    QWidget *viewport = m_area->viewport();
    // isAncestorOf stops at windows: a list's popup is no control of the workspace.
    if (!control || !viewport->isAncestorOf(control))
        return;
    const QRect place(control->mapTo(viewport, QPoint(0, 0)), control->size());
    const int dx = ScrollToShow(place.left(), place.width(), viewport->width());
    const int dy = ScrollToShow(place.top(), place.height(), viewport->height());
    // The workspace's scroll bars move its windows; their range covers every window.
    if (dx)
        m_area->horizontalScrollBar()->setValue(m_area->horizontalScrollBar()->value() + dx);
    if (dy)
        m_area->verticalScrollBar()->setValue(m_area->verticalScrollBar()->value() + dy);
}

QSize Workspace::childWindowSize(const QSize &client) const
{
    // Measured on a window that is never shown: the frame's metrics come from
    // the style and the font, and a child window draws a frame only inside a parent.
    QWidget parent;
    parent.setFont(m_area->font());
    auto *probe = new QMdiSubWindow(&parent, kChildFlags);
    auto *content = new QWidget;
    content->setFixedSize(client);
    probe->setWidget(content);
    probe->adjustSize();
    return probe->size();
}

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
    QMdiSubWindow *sub = m_area->addSubWindow(content, kChildFlags);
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
