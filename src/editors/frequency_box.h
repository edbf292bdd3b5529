#pragma once

#include <QLineEdit>

#include <functional>

namespace qtx {

// The masked frequency box: three digits, a fixed point, five digits, typed in
// ASCII digits only. When the focus is about to leave it for another control of
// its window, its checker turns the text into the text to show (cut down to the
// channel step, shown every time) and accepts or refuses it. A refusal keeps the
// focus in the box, says why through refused(), and drops the click or wheel
// turn that tried to leave; while the box stays refused, the wheel changes no
// other control of its window either.
class FrequencyBox : public QLineEdit
{
    Q_OBJECT
public:
    struct Verdict
    {
        QString shownText;
        bool accepted = false;
        QString message;  // why, when refused
    };
    using Checker = std::function<Verdict(const QString &text)>;

    // `prompt` is the character that stands in an empty position.
    explicit FrequencyBox(QWidget *parent = nullptr, QChar prompt = QLatin1Char('_'));
    ~FrequencyBox() override;

    void setChecker(Checker checker) { m_checker = std::move(checker); }

    // Checks the text now, as leaving the box does, without a click to drop.
    // Returns false, with the focus put back into the box, when refused.
    bool check();

    // Whether the user typed into the box since it was last checked.
    bool unchecked() const { return isModified(); }

    // For the OK and Cancel of a window: checks the box with the focus first (the
    // one a click tried to leave), then every box under `window` typed in since
    // its last check, whose focus went to another window before it was left.
    // Stops at the first refusal.
    static bool CheckPending(QWidget *window);

signals:
    void refused(const QString &message);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool runCheck(bool dropClick);
    bool inWindow(const QObject *object) const;
    void watchApplication(bool on);

    Checker m_checker;
    bool m_refused = false;      // the last check refused; the box keeps the focus
    bool m_dropPress = false;    // the press (or wheel turn) that tried to leave is still to come
    bool m_dropRelease = false;  // ... and the release of that press
    bool m_watching = false;
};

}  // namespace qtx
