// The document: every way the image, its band context and the saved flag change.
#include "kit/document.h"

#include <QtTest>

using namespace qtx;

namespace {

// The default image moved to `band`, as a file of that band holds it.
MemoryImage ImageOfBand(int band)
{
    // Built afresh on each call, so two calls with one band give equal images, which the tests
    // compare with the document's own copy.
    MemoryImage image;
    BandContext context;
    InitDefaultImage(image, context);
    ApplyBand(band, image, context);
    return image;
}

// Same steps as ImageOfBand, but keeps the context: the value document.band() must equal once the
// image of that band has come in.
BandContext BandOf(int band)
{
    MemoryImage image;
    BandContext context;
    InitDefaultImage(image, context);
    ApplyBand(band, image, context);
    return context;
}

}  // namespace

class TestDocument : public QObject
{
    Q_OBJECT

private slots:
    void startsAsTheSavedDefaults();
    void replaceDerivesTheBand_data();
    void replaceDerivesTheBand();
    void unusableImageKeepsTheBand();
    void applyBandResetsTheChannelsAndIsNotSaved();
    void badBandChangesNothing();
    void commitWritesTheEditAndIsNotSaved();
    void markSavedAndReset();
};

// A fresh Document must hold exactly what InitDefaultImage fills in and start saved, so nothing
// counts as changed before any edit.
void TestDocument::startsAsTheSavedDefaults()
{
    MemoryImage image;
    BandContext band;
    InitDefaultImage(image, band);
    const Document document;
    QVERIFY(document.image() == image);
    QVERIFY(document.band() == band);
    QVERIFY(document.isSaved());
}

void TestDocument::replaceDerivesTheBand_data()
{
    // clang-format off
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("saved");
    // Each row pairs a band with the flag handed to replace(); the flag comes back unchanged from
    // isSaved().
    QTest::newRow("a file of band 3") << 3 << true;
    QTest::newRow("the radio's band 5") << 5 << false;
    QTest::newRow("band 1 shares band 0's code") << 1 << true;
    QTest::newRow("band 0 read from the radio") << 0 << false;
    // clang-format on
}

void TestDocument::replaceDerivesTheBand()
{
    QFETCH(int, band);
    QFETCH(bool, saved);
    Document document;
    document.applyBand(band == 0 ? 4 : 0);  // a band unlike the incoming one, unsaved
    document.replace(ImageOfBand(band), saved);

    // The image is taken as given and the band context rebuilt from it, so both must equal what
    // ImageOfBand and BandOf make for that band.
    QVERIFY(document.image() == ImageOfBand(band));
    QVERIFY(document.band() == BandOf(band));
    QCOMPARE(document.isSaved(), saved);
}

void TestDocument::unusableImageKeepsTheBand()
{
    Document document;
    // A saved band-2 image first, so the checks below can show that the band-2 context outlives
    // the empty image.
    document.replace(ImageOfBand(2), true);
    // A divider of 0 gives no band: the bytes come in, the band context stays.
    document.replace(MemoryImage(), false);
    QVERIFY(document.image() == MemoryImage());
    QVERIFY(document.band() == BandOf(2));
    QVERIFY(!document.isSaved());
}

void TestDocument::applyBandResetsTheChannelsAndIsNotSaved()
{
    Document document;
    // An edit to the third channel byte, then markSaved, so the test can tell that applyBand
    // clears the flag again and leaves that byte alone.
    document.commit([](MemoryImage &image) { image.set(kFirstChannelByte + 2, 0x07); });
    document.markSaved();
    document.applyBand(3);

    QVERIFY(document.band() == BandOf(3));
    QCOMPARE(document.band().bandIndex, 3);
    // Only the first two channel bytes are rewritten, to that band's reset values in kBands.
    QCOMPARE(document.image().at(kFirstChannelByte), kBands[3].reset0);
    QCOMPARE(document.image().at(kFirstChannelByte + 1), kBands[3].reset1);
    QCOMPARE(document.image().at(kFirstChannelByte + 2), uint8_t(0x07));  // flags stay
    QVERIFY(!document.isSaved());
}

void TestDocument::badBandChangesNothing()
{
    Document document;
    const MemoryImage before = document.image();
    // kBandCount is one past the last band index, so applyBand must throw std::out_of_range and
    // leave the image, the band and the saved flag untouched.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, document.applyBand(kBandCount));
    QVERIFY(document.image() == before);
    QVERIFY(document.band() == BandOf(0));
    QVERIFY(document.isSaved());
}

void TestDocument::commitWritesTheEditAndIsNotSaved()
{
    Document document;
    document.replace(ImageOfBand(4), true);
    // The two trailing spaces are part of the name and come back unchanged; commit leaves the band
    // context as it was.
    document.commit([](MemoryImage &image) { SetImageName(image, "SITE 7  "); });

    QCOMPARE(ImageName(document.image()), std::string("SITE 7  "));
    QVERIFY(document.band() == BandOf(4));
    QVERIFY(!document.isSaved());
}

void TestDocument::markSavedAndReset()
{
    Document document;
    document.replace(ImageOfBand(5), false);
    // markSaved sets the flag without touching the image, which stays the band-5 image just
    // replaced.
    document.markSaved();
    QVERIFY(document.isSaved());
    QVERIFY(document.image() == ImageOfBand(5));

    document.commit([](MemoryImage &image) { image.set(100, 0x5A); });
    // reset drops the unsaved edit and returns to a fresh Document's image, band 0 and saved flag.
    document.reset();
    QVERIFY(document.image() == Document().image());
    QVERIFY(document.band() == BandOf(0));
    QVERIFY(document.isSaved());
}

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDocument)
#include "tst_document.moc"
