#include "editors/frequency_box.h"

#include <QApplication>
#include <QFocusEvent>
#include <QTimer>
#include <QValidator>

namespace qtx {

namespace {

// While a refused box takes the focus back, the control the focus had moved to
// is not being left by the user: it is not checked. One flag for every box, so
// two refusing boxes cannot hand the focus back and forth.
bool s_refocusing = false;

// The mask alone takes any Unicode digit (an Arabic-Indic five, a full-width
// one), which the frequency reading would not understand: only ASCII digits,
// the point and the empty-position characters stand in the box.
class AsciiDigits : public QValidator
{
public:
    AsciiDigits(QChar prompt, QObject *parent) : QValidator(parent), m_prompt(prompt) {}

    State validate(QString &input, int &) const override
    {
        for (const QChar c : input) {
            const bool allowed = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.')
                || c == m_prompt || c == QLatin1Char(' ');
            if (!allowed)
                return Invalid;
        }
        return Acceptable;
    }

private:
    QChar m_prompt;
};

}  // namespace

FrequencyBox::FrequencyBox(QWidget *parent, QChar prompt) : QLineEdit(parent)
{
    setInputMask(QStringLiteral("000.00000;") + prompt);
    setValidator(new AsciiDigits(prompt, this));
}

FrequencyBox::~FrequencyBox()
{
    watchApplication(false);
}

bool FrequencyBox::check()
{
    return runCheck(false);
}

bool FrequencyBox::CheckPending(QWidget *window)
{
    auto *focused = qobject_cast<FrequencyBox *>(QApplication::focusWidget());
    if (focused && window->isAncestorOf(focused) && focused->unchecked() && !focused->check())
        return false;
    const QList<FrequencyBox *> boxes = window->findChildren<FrequencyBox *>();
    for (FrequencyBox *box : boxes) {
        if (box->unchecked() && !box->check())
            return false;
    }
    return true;
}

void FrequencyBox::focusOutEvent(QFocusEvent *event)
{
    const Qt::FocusReason reason = event->reason();
    QWidget *next = QApplication::focusWidget();
    // Another window or a popup taking the focus is not leaving the box.
    const bool leaving = !s_refocusing && reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason
        && next && next != this && inWindow(next);
    if (leaving && !runCheck(reason == Qt::MouseFocusReason))
        return;  // the box has the focus again: it never really left
    QLineEdit::focusOutEvent(event);
}

bool FrequencyBox::runCheck(bool dropClick)
{
    if (!m_checker)
        return true;
    const Verdict verdict = m_checker(displayText());
    // Shown every time, so a typed frequency always appears cut down to the step.
    setText(verdict.shownText);
    if (verdict.accepted) {
        m_refused = false;
        m_dropPress = false;
        m_dropRelease = false;
        watchApplication(false);
        return true;
    }

    setModified(true);  // still to be checked: the text is not accepted
    m_refused = true;
    s_refocusing = true;
    setFocus(Qt::OtherFocusReason);
    s_refocusing = false;
    m_dropPress = dropClick;
    m_dropRelease = false;
    watchApplication(true);
    emit refused(verdict.message);
    // The press of the refused click is delivered right after this returns (a
    // message box shown meanwhile included); anything later is a new click.
    if (dropClick)
        QTimer::singleShot(0, this, [this] { m_dropPress = false; });
    return false;
}

bool FrequencyBox::inWindow(const QObject *object) const
{
    // The controls under the box's parent are its window: leaving for one of
    // them is leaving the box.
    const QWidget *window = parentWidget();
    const auto *widget = qobject_cast<const QWidget *>(object);
    return window && widget && (widget == window || window->isAncestorOf(widget));
}

void FrequencyBox::watchApplication(bool on)
{
    if (on == m_watching)
        return;
    m_watching = on;
    if (on)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

bool FrequencyBox::eventFilter(QObject *watched, QEvent *event)
{
    if (!watched->isWidgetType())
        return QLineEdit::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        if (m_dropPress) {
            m_dropPress = false;
            m_dropRelease = QGuiApplication::mouseButtons() != Qt::NoButton;
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (m_dropRelease) {
            m_dropRelease = false;
            return true;
        }
        break;
    case QEvent::Wheel:
        // A turn of the wheel that tried to take the focus goes the way of a
        // refused click; and while the box is refused, no other control of its
        // window turns with the wheel.
        if (m_dropPress) {
            m_dropPress = false;
            return true;
        }
        if (m_refused && watched != this && inWindow(watched))
            return true;
        break;
    default:
        break;
    }
    return QLineEdit::eventFilter(watched, event);
}

}  // namespace qtx
