#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QTimer;

namespace qtx {

// "Version major.minor.revision" from the four numbers of the build's version;
// the third number is not shown (2.0.0.8 reads "Version 2.0.8").
QString VersionLabelText(int major, int minor, int patch, int tweak);

// The label text of this build.
QString BuildVersionLabelText();

// frmSplash: the product name and version over a picture for two seconds, then
// the main window. A key that types a character or a double click on the
// picture hands over at once.
class SplashForm : public QWidget
{
    Q_OBJECT
public:
    explicit SplashForm(QWidget *mainWindow, QWidget *parent = nullptr);

    QTimer *timer() const { return m_timer; }
    bool handedOver() const { return m_handedOver; }

    // Hides the splash, shows the main window (its first showing starts the
    // program up), then closes the splash. Only the first call does anything.
    void handOver();

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_main;
    QPixmap m_picture;
    QLabel *m_productName;
    QLabel *m_version;
    QTimer *m_timer;
    bool m_handedOver = false;
};

}  // namespace qtx
