// The channel editor and qtx750-cli over the same files: every front end shows a
// stored word as the same text, and the same edit gives the same bytes whether it
// is made in the window, with set-channel or with import.
#include "editors/editor_harness.h"
#include "tools/cli_test_support.h"

#include "editors/chan_data_form.h"
#include "editors/editor_windows.h"
#include "image/channel_edit.h"

#include "support/image_bytes.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace qtx;
using qtx::test::ImageBytes;
using namespace qtx::clitest;
using qtx::test::EditorHarness;

namespace {

constexpr int kRow = 4;  // channel 5

// The default image in `band`, with the divider `divider` (0: the band's own).
MemoryImage BandImage(int band, int divider)
{
    MemoryImage image;
    BandContext context;
    InitDefaultImage(image, context);
    ApplyBand(band, image, context);
    if (divider) {
        image.set(2, uint8_t(divider >> 8));
        image.set(3, uint8_t(divider & 0xFF));
    }
    return image;
}

// A band 3 image (12.5 kHz steps, 450-470 MHz) whose rows are all as the
// editor's OK writes them, so the window, which rewrites every row, and the
// tool, which writes only the rows it changes, can be compared byte for byte.
MemoryImage ParityImage()
{
    MemoryImage image = BandImage(3, 0);
    const ChannelRecord rows[] = {
        {0x81, 0xB1, 0x03, 0x0A},  // 1: 460.0125, CTCSS 91.5
        {0x81, 0xE1, 0x07, 0x1E},  // 2: 460.6125, DCS 205
        {0x7E, 0x90, 0x0F, 0x53},  // 3: 450, INV DCS 754
        {0x84, 0xD0, 0x00, 0x01},  // 4: 470, disabled Carrier
        {0x81, 0xE1, 0x03, 0x32},  // 5: CTCSS, code 50: no tone has it
        {0xFF, 0xFF, 0x01, 0x01},  // 6: 864.1875, outside the band
    };
    for (int i = 0; i < 6; ++i)
        WriteChannel(image, i, rows[i]);
    return image;
}

}  // namespace

class TestFrontEnds : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void oneShownText_data();
    void oneShownText();
    void sameEditSameBytes_data();
    void sameEditSameBytes();

private:
    QString boxText(const MemoryImage &image);
    QByteArray editInWindow(const MemoryImage &image, int channel, const QString &freq, const QString &enabled,
                            const QString &squelch, const QString &code);

    std::unique_ptr<QTemporaryDir> m_folder;
    QString m_file;
    QString m_csv;
};

void TestFrontEnds::init()
{
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
    m_file = m_folder->filePath("TEST.QTX");
    m_csv = m_folder->filePath("channels.csv");
}

void TestFrontEnds::cleanup()
{
    m_folder.reset();
}

// What the channel editor's box of channel 5 shows for the image.
QString TestFrontEnds::boxText(const MemoryImage &image)
{
    EditorHarness h;
    if (!IsUsableImage(image))
        return QStringLiteral("(unusable)");
    h.state.document->replace(image, true);
    QWidget *form = ShowChanData(h.ctx);
    auto *box = h.control<QLineEdit>(form, QStringLiteral("mbChan%1").arg(kRow));
    return box ? box->displayText() : QString();
}

void TestFrontEnds::oneShownText_data()
{
    // clang-format off
    // divider 0: the band's own. decoded: empty where the box shows the frequency itself.
    QTest::addColumn<int>("band");
    QTest::addColumn<int>("divider");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("band 0 lower edge") << 0 << 0 << 0x9858 << "150.00000" << "";
    QTest::newRow("band 0 upper edge") << 0 << 0 << 0xAB18 << "174.00000" << "";
    QTest::newRow("band 1 lower edge") << 1 << 0 << 0x79E0 << "150.00000" << "";
    QTest::newRow("band 2 upper edge") << 2 << 0 << 0x92E0 << "425.00000" << "";
    QTest::newRow("band 3 lower edge") << 3 << 0 << 0x7E90 << "450.00000" << "";
    QTest::newRow("band 4 upper edge") << 4 << 0 << 0x1F20 << "824.00000" << "";
    QTest::newRow("band 5 lower edge") << 5 << 0 << 0xF720 << "850.00000" << "";
    QTest::newRow("band 5 upper edge") << 5 << 0 << 0x03A0 << "870.00000" << "";
    QTest::newRow("below 10 MHz") << 2 << 0 << 0x112F << "009.98750" << "";
    QTest::newRow("below 10 MHz, noisy double") << 1 << 0 << 0x1CC4 << "001.02500" << "";
    QTest::newRow("negative: -45 MHz") << 0 << 0 << 0x0000 << "000.00000" << "-45";
    QTest::newRow("negative: just below 0") << 0 << 0 << 0x2327 << "000.00000" << "-0.005";
    QTest::newRow("1000 MHz") << 5 << 0 << 0x54E0 << "999.99999" << "1000";
    QTest::newRow("1068.99375 MHz") << 5 << 0 << 0x7FFF << "999.99999" << "1068.99375";
    QTest::newRow("off the step: divider 2561") << 0 << 2561 << 0x9C6D << "155.14681" << "155.146817649";
    QTest::newRow("800 MHz bit 7 set, band 4") << 4 << 0 << 0x8000 << "569.40000" << "";
    QTest::newRow("800 MHz bit 7 clear, band 4") << 4 << 0 << 0x7FFF << "978.99375" << "";
    QTest::newRow("800 MHz bit 7 set, band 5") << 5 << 0 << 0x8000 << "659.40000" << "";
    QTest::newRow("800 MHz bit 7 clear, band 5") << 5 << 0 << 0x0000 << "864.20000" << "";
    // clang-format on
}

void TestFrontEnds::oneShownText()
{
    QFETCH(int, band);
    QFETCH(int, divider);
    QFETCH(int, word);
    QFETCH(QString, shown);
    QFETCH(QString, decoded);
    MemoryImage image = BandImage(band, divider);
    WriteChannel(image, kRow, ChannelRecord{uint8_t(word >> 8), uint8_t(word), 0x01, 0x01});
    WriteFile(m_file, ImageBytes(image));
    const QString bytes = QString::fromLatin1(Hex(ImageBytes(image).mid(16 + 4 * kRow, 2)));
    const QString note = QStringLiteral("channel 5: the stored word %1 decodes to %2 MHz").arg(bytes, decoded);

    // The window.
    QCOMPARE(boxText(image), shown);

    // show: the table's column, and a note naming the decoded value.
    const Run show = RunCli({"show", m_file});
    QCOMPARE(show.status, 0);
    const QString table = QString::fromUtf8(show.out);
    const QStringList row = table.split('\n').filter(QRegularExpression("^ 5  ")).value(0).simplified().split(' ');
    QCOMPARE(row.value(2), shown);
    QCOMPARE(table.contains(note + ", shown as " + shown), !decoded.isEmpty());
    QCOMPARE(table.contains("Notes:"), !decoded.isEmpty());

    // show --json: the box text and the decoded value added, "frequency" as it was.
    const Run json = RunCli({"show", "--json", m_file});
    const QJsonObject channel = QJsonDocument::fromJson(json.out).object().value("channels").toArray()[kRow].toObject();
    QCOMPARE(channel.value("shown_frequency").toString(), shown);
    QCOMPARE(channel.value("frequency").toString(),
             QString::fromStdString(DisplayFrequency(uint8_t(word >> 8), uint8_t(word), [&] {
                 BandContext context;
                 DeriveBandContext(image, context);
                 return context;
             }())));
    if (!decoded.isEmpty())
        QCOMPARE(channel.value("decoded_mhz").toDouble(), decoded.toDouble());

    // export: the list holds the box text; the tool says what the word is.
    const Run exported = RunCli({"export", "--csv", m_csv, m_file});
    QCOMPARE(exported.status, 0);
    QCOMPARE(ReadFile(m_csv).split('\n').value(1 + kRow).split(',').value(2), shown.toLatin1());
    // (With a foreign divider every channel is off the step and has its note.)
    const QByteArray exportNote = ("qtx750-cli: " + note + ", written as " + shown + "\n").toUtf8();
    QCOMPARE(exported.err.contains(exportNote), !decoded.isEmpty());
    if (decoded.isEmpty())
        QCOMPARE(exported.err, QByteArray());

    // diff against the same file with channel 5 at the band's reset word.
    MemoryImage other = image;
    const BandRow &reset = kBands[std::size_t(band)];
    QVERIFY(((reset.reset0 << 8) | reset.reset1) != word);
    WriteChannel(other, kRow, ChannelRecord{reset.reset0, reset.reset1, 0x01, 0x01});
    const QString otherFile = m_folder->filePath("OTHER.QTX");
    WriteFile(otherFile, ImageBytes(other));
    const Run diff = RunCli({"diff", otherFile, m_file});
    QCOMPARE(diff.status, 1);
    const QString to = QString::fromUtf8(diff.out).section(" -> ", 1).trimmed();
    QCOMPARE(to, decoded.isEmpty() ? "\"" + shown + "\"" : "\"" + shown + "\" (decodes to " + decoded + " MHz)");

    // import of what export wrote changes nothing.
    QCOMPARE(RunCli({"import", "--csv", m_csv, m_file}).status, 0);
    QCOMPARE(Hex(ReadFile(m_file)), Hex(ImageBytes(image)));
}

void TestFrontEnds::sameEditSameBytes_data()
{
    // clang-format off
    // An empty value leaves that value alone. record: channel's four bytes after the edit.
    // typedRefused: the window and set-channel refuse the frequency as typed,
    // while import, which cannot tell a list's row typed from one exported,
    // takes another spelling of the shown text as no edit.
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("freq");
    QTest::addColumn<QString>("enabled");
    QTest::addColumn<QString>("squelch");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<bool>("typedRefused");
    QTest::newRow("untouched row") << 2 << "" << "" << "" << "" << QByteArray("81 E1 07 1E") << false;
    QTest::newRow("retyped identical value") << 1 << "460.0125" << "" << "" << "" << QByteArray("81 B1 03 0A") << false;
    QTest::newRow("retyped as shown") << 3 << "450.00000" << "" << "" << "" << QByteArray("7E 90 0F 53") << false;
    QTest::newRow("snapped value") << 2 << "460.0130" << "" << "" << "" << QByteArray("81 B1 07 1E") << false;
    QTest::newRow("snapped onto the stored value") << 1 << "460.0174" << "" << "" << "" << QByteArray("81 B1 03 0A") << false;
    QTest::newRow("new value, both edges") << 3 << "470" << "" << "" << "" << QByteArray("84 D0 0F 53") << false;
    QTest::newRow("outside the band, retyped") << 6 << "864.1875" << "" << "" << "" << QByteArray("FF FF 01 01") << true;
    QTest::newRow("outside the band, typed onto it") << 6 << "864.19" << "" << "" << "" << QByteArray("FF FF 01 01")
                                                     << true;
    QTest::newRow("disabled") << 1 << "" << "no" << "" << "" << QByteArray("81 B1 02 0A") << false;
    QTest::newRow("enabled with a frequency") << 4 << "455.5" << "yes" << "" << "" << QByteArray("80 48 01 01") << false;
    QTest::newRow("type change keeps the position") << 1 << "" << "" << "DCS" << "" << QByteArray("81 B1 07 0A") << false;
    QTest::newRow("type change past the tones") << 3 << "" << "" << "CTCSS" << "" << QByteArray("7E 90 03 01") << false;
    QTest::newRow("no selection after a type change") << 5 << "" << "" << "DCS" << "" << QByteArray("81 E1 07 00") << false;
    QTest::newRow("untouched code without entry") << 5 << "460" << "" << "" << "" << QByteArray("81 B0 03 32") << false;
    QTest::newRow("code picked") << 2 << "" << "" << "" << "754" << QByteArray("81 E1 07 53") << false;
    QTest::newRow("carrier to a tone") << 4 << "" << "" << "CTCSS" << "151.4" << QByteArray("84 D0 02 19") << false;
    QTest::newRow("to carrier") << 3 << "" << "" << "Carrier" << "" << QByteArray("7E 90 01 01") << false;
    // clang-format on
}

QByteArray TestFrontEnds::editInWindow(const MemoryImage &image, int channel, const QString &freq,
                                       const QString &enabled, const QString &squelch, const QString &code)
{
    EditorHarness h;
    h.state.document->replace(image, true);
    QWidget *form = ShowChanData(h.ctx);
    const int row = channel - 1;
    auto *box = h.control<QLineEdit>(form, QStringLiteral("mbChan%1").arg(row));
    auto *enable = h.control<QCheckBox>(form, QStringLiteral("cbEnable%1").arg(row));
    auto *types = h.control<QComboBox>(form, QStringLiteral("cmbSquelch%1").arg(row));
    auto *codes = h.control<QComboBox>(form, QStringLiteral("cmbCode%1").arg(row));
    if (!enabled.isEmpty() && enable->isChecked() != (enabled == QLatin1String("yes")))
        QTest::mouseClick(enable, Qt::LeftButton, {}, QPoint(6, enable->height() / 2));
    if (!freq.isEmpty()) {
        EditorHarness::typeInto(box, freq);
        QTest::keyClick(box, Qt::Key_Tab);
    }
    if (!squelch.isEmpty())
        types->setCurrentIndex(types->findText(squelch));
    if (!code.isEmpty()) {
        const int position = codes->findText(code);
        codes->setCurrentIndex(position);
        emit codes->activated(position);  // as a pick from the open list
    }
    QTest::mouseClick(h.control<QPushButton>(form, QStringLiteral("cmdOK")), Qt::LeftButton);
    EditorHarness::settle();
    if (!h.dialogs.shown.empty() || h.workspace->find(keys::ChanData))
        return QByteArray("(refused in the window)");
    return ImageBytes(h.state.document->image());
}

void TestFrontEnds::sameEditSameBytes()
{
    QFETCH(int, channel);
    QFETCH(QString, freq);
    QFETCH(QString, enabled);
    QFETCH(QString, squelch);
    QFETCH(QString, code);
    QFETCH(QByteArray, record);
    QFETCH(bool, typedRefused);
    const MemoryImage start = ParityImage();
    QByteArray expected = ImageBytes(start);
    expected.replace(16 + 4 * (channel - 1), 4, QByteArray::fromHex(record));

    // The window.
    const QByteArray window = editInWindow(start, channel, freq, enabled, squelch, code);
    if (typedRefused)
        QCOMPARE(window, QByteArray("(refused in the window)"));
    else
        QCOMPARE(Hex(window), Hex(expected));

    // set-channel.
    WriteFile(m_file, ImageBytes(start));
    QStringList args{"set-channel", m_file, QString::number(channel)};
    if (!freq.isEmpty())
        args << "--freq" << freq;
    if (!enabled.isEmpty())
        args << (enabled == QLatin1String("yes") ? "--enable" : "--disable");
    if (!squelch.isEmpty())
        args << "--squelch" << squelch;
    if (!code.isEmpty())
        args << "--code" << code;
    const Run set = RunCli(args);
    QVERIFY2(set.status == (typedRefused ? 2 : 0), set.err.constData());
    QCOMPARE(Hex(ReadFile(m_file)), Hex(typedRefused ? ImageBytes(start) : expected));

    // import: the channel's exported row with the edited values in it.
    WriteFile(m_file, ImageBytes(start));
    QCOMPARE(RunCli({"export", "--csv", m_csv, m_file}).status, 0);
    QList<QByteArray> lines = ReadFile(m_csv).split('\n');
    QList<QByteArray> fields = lines[channel].split(',');
    if (!freq.isEmpty())
        fields[2] = freq.toLatin1();
    if (!enabled.isEmpty())
        fields[1] = enabled.toLatin1();
    if (!squelch.isEmpty()) {
        fields[3] = squelch.toLatin1();
        fields[4] = "";  // the list of the new type follows the position
    }
    if (!code.isEmpty())
        fields[4] = code.toLatin1();
    lines[channel] = fields.join(',');
    WriteFile(m_csv, lines.join('\n'));
    const Run imported = RunCli({"import", "--csv", m_csv, m_file});
    QVERIFY2(imported.status == 0, imported.err.constData());
    QCOMPARE(Hex(ReadFile(m_file)), Hex(expected));
}

QTEST_MAIN(TestFrontEnds)
#include "tst_front_ends.moc"
