// Receive and Send from the window through the real serial port against the
// radio simulator on a pseudo-terminal, in real time: the line speed, the
// echoing cable and the protocol's waits as a user's machine has them. Every
// other ending of a transfer is in tst_transfer_windows, on the virtual clock.
#include "image/data_file.h"
#include "kit/app_state.h"
#include "kit/workspace.h"
#include "link/backups.h"
#include "link/serial_port_link.h"
#include "port/radio_commands.h"

#include "support/serial_test_support.h"
#include "support/workspace_harness.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::RadioSimProcess;
using qtx::test::WorkspaceHarness;

namespace {

// Every byte value somewhere in the carried-over bytes, and a name no default has.
MemoryImage TestImage()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    const char name[] = "E2ERADIO";
    for (int i = 0; i < 8; ++i)
        image.set(kNameFirstByte + i, uint8_t(name[i]));
    for (int i = 80; i < kImageSize; ++i)
        image.set(i, uint8_t((i * 53 + 7) & 0xFF));
    return image;
}

}  // namespace

class TestTransferWindowsE2e : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void receiveThenSendThroughTheRealPort();

private:
    QTemporaryDir m_homeDir;
};

void TestTransferWindowsE2e::initTestCase()
{
    // Backups go to a folder of this run's own, never the user's.
    qputenv("HOME", QFile::encodeName(m_homeDir.path()));
    QStandardPaths::setTestModeEnabled(true);
    QVERIFY(BackupFolder().startsWith(m_homeDir.path()));
}

void TestTransferWindowsE2e::receiveThenSendThroughTheRealPort()
{
    // One simulator for both: what the window reads is what the radio holds,
    // and what the window sends is what the radio saves.
    QTemporaryDir dir;
    const MemoryImage radioImage = TestImage();
    const QString imageFile = dir.filePath("radio.QTX");
    const QString saved = dir.filePath("written.QTX");
    QVERIFY(WriteDataFile(imageFile.toStdString(), radioImage));
    RadioSimProcess sim;
    QVERIFY2(sim.start({"--echo", "--image", imageFile, "--save", saved}), "qtx750-radiosim did not start");

    WorkspaceHarness h;
    h.state.portSetting = sim.device();
    SerialPortLink link;
    QVERIFY(link.open(sim.device(), kPortWindowBaud));

    ReceiveFromRadio(h.ctx, link, &h.main);
    QCOMPARE(h.dialogs.messageTexts(), QStringList({QString::fromLatin1(kCablePrompt), "Receive Data Successful"}));
    QVERIFY(h.state.document->image() == radioImage);
    QVERIFY(!h.state.document->isSaved());

    // The image changed in the program goes back, every byte of it.
    MemoryImage changed = radioImage;
    changed.set(kNameFirstByte, 'Z');
    changed.set(127, uint8_t(~radioImage.at(127)));
    h.state.document->replace(changed, false);
    SendToRadio(h.ctx, link, &h.main);
    QCOMPARE(h.dialogs.messageTexts().mid(2), QStringList({QString::fromLatin1(kCablePrompt), "Send Data Successful"}));
    QTRY_VERIFY_WITH_TIMEOUT(ReadDataFile(saved.toStdString()).ok(), 5000);
    QVERIFY(ReadDataFile(saved.toStdString()).value() == changed);
    QVERIFY(link.isOpen());
    QVERIFY(!h.state.transferBusy);
}

QTEST_MAIN(TestTransferWindowsE2e)
#include "tst_transfer_windows_e2e.moc"
