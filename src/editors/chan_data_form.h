#pragma once

#include "image/channel_edit.h"

#include <QHash>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace qtx {

struct AppContext;

// frmChanData: one row per channel (enable box, receive frequency, squelch type,
// code). Its constructor is the load handler; only OK writes the rows back into
// the image, Cancel and any other way of closing leave the image as it is.
class ChanDataForm : public QWidget
{
    Q_OBJECT
public:
    explicit ChanDataForm(AppContext &ctx, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct RowControls
    {
        QCheckBox *enable = nullptr;
        QLineEdit *frequency = nullptr;
        QComboBox *squelch = nullptr;
        QComboBox *code = nullptr;
    };

    void buildControls();
    void load();
    void showCodeList(int row);
    void fillSquelchCodes(int row, SquelchType type);
    void enableClicked(int row, bool checked);
    void squelchTypeChanged(int row, int type);
    int frequencyRow(const QObject *object) const;
    bool checkFrequency(int row, bool refuseClick);
    bool checkPendingFrequencies();
    void accept();
    void cancel();

    AppContext &m_ctx;
    std::array<ChannelRow, kChannelCount> m_rows;
    std::array<RowControls, kChannelCount> m_controls;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;

    // Rows whose box was typed in since its last accepted check. OK checks them
    // even when the focus never left the box (another window had it, say), so
    // an unchecked frequency can never reach the image.
    std::array<bool, kChannelCount> m_unchecked{};

    QHash<QObject *, QString> m_focusTopics;
    // A click that tried to take the focus from a refused frequency box must
    // have no further effect: its press (and release) are dropped.
    bool m_dropPress = false;
    bool m_dropRelease = false;
    // Set while a refused box takes the focus back: the control the focus had
    // moved to is not being left by the user, so it is not checked.
    bool m_refocusing = false;
};

}  // namespace qtx
