#include "kit/accessible_names.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace qtx {

namespace {

// Qt's own list interface on Linux answers its name with the entry it shows
// and leaves the name to a label relation; Orca then says "Carrier, combo box"
// for every squelch list alike. This one answers with the name the window gave
// the list, and otherwise does what Qt's does: the entry as the value (and as
// the name of a list given none, on the systems where Qt's does so), the popup
// list (and the typing box of a list that takes typing) as children, and a
// press that opens or closes the popup.
class NamedListInterface : public QAccessibleWidget
{
public:
    explicit NamedListInterface(QComboBox *list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return list()->isEditable() ? list()->lineEdit()->text() : list()->currentText();
#ifdef Q_OS_UNIX
        if (t == QAccessible::Name && list()->accessibleName().isEmpty())
            return text(QAccessible::Value);
#endif
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        s.editable = list()->isEditable();
        return s;
    }

    int childCount() const override
    {
        return list()->isEditable() ? 2 : 1;
    }

    QAccessibleInterface *child(int index) const override
    {
        if (index == 0)
            return QAccessible::queryAccessibleInterface(list()->view());
        if (index == 1 && list()->isEditable())
            return QAccessible::queryAccessibleInterface(list()->lineEdit());
        return nullptr;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (!child)
            return -1;
        if (child->object() == list()->view())
            return 0;
        if (list()->isEditable() && child->object() == list()->lineEdit())
            return 1;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The popup is a window of its own; only the typing box lies inside the list.
        if (list()->isEditable() && list()->lineEdit()->isVisible()) {
            QAccessibleInterface *box = child(1);
            if (box && box->rect().contains(x, y))
                return box;
        }
        return nullptr;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString &action) override
    {
        if (action != showMenuAction() && action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (list()->view()->isVisible())
            list()->hidePopup();
        else
            list()->showPopup();
    }

private:
    QComboBox *list() const
    {
        return static_cast<QComboBox *>(widget());
    }
};

// Every list, named or not yet: Qt keeps the first interface made for a
// widget, and a list announces its first entry before its window names it.
QAccessibleInterface *NamedListFactory(const QString &className, QObject *object)
{
    if (className != QLatin1String("QComboBox"))
        return nullptr;
    auto *list = qobject_cast<QComboBox *>(object);
    return list ? new NamedListInterface(list) : nullptr;
}

}  // namespace

void NameForScreenReader(QWidget *control, const QString &name, const QString &description)
{
    // Installed at the first name given: the main window names its toolbar
    // before any window with a list is built.
    static const bool installed = [] {
        QAccessible::installFactory(NamedListFactory);
        return true;
    }();
    Q_UNUSED(installed);
    control->setAccessibleName(name);
    if (!description.isEmpty())
        control->setAccessibleDescription(description);
}

}  // namespace qtx
