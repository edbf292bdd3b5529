// The result every core and protocol function that can fail hands back.
#include "image/result.h"

#include <QtTest>

#include <memory>

using namespace qtx;

namespace {

// Two failure kinds, so the tests can check that Parsed reports which of its checks refused the
// text.
enum class Why { Missing, Refused };

// Parsed checks its input in order: empty text fails as Missing, then any character other than the
// ten digits fails as Refused with the text quoted in the detail, and only all-digit text reaches
// std::stoi; a sign or blank therefore counts as Refused.
Result<int, Why> Parsed(const std::string &text)
{
    if (text.empty())
        return Fail(Why::Missing, "nothing given");
    if (text.find_first_not_of("0123456789") != std::string::npos)
        return Fail(Why::Refused, "'" + text + "' is not a number");
    return std::stoi(text);
}

// Result<> carries no value, so success is an empty brace return, and Fail here is given only a
// detail, with no kind.
Result<> Checked(int value)
{
    if (value > 9)
        return Fail(std::to_string(value) + " is above 9");
    return {};
}

}  // namespace

class TestResult : public QObject
{
    Q_OBJECT

private slots:
    void valueOrFailure();
    void nothingOrFailure();
    void valueMovesOut();
};

void TestResult::valueOrFailure()
{
    const Result<int, Why> good = Parsed("42");
    QVERIFY(good.ok());
    QVERIFY(bool(good));
    QCOMPARE(good.value(), 42);

    const Result<int, Why> missing = Parsed("");
    QVERIFY(!missing);
    QVERIFY(missing.kind() == Why::Missing);
    QCOMPARE(missing.detail(), std::string("nothing given"));
    // Asking a failed result for its value throws std::bad_variant_access rather than returning
    // some default.
    QVERIFY_THROWS_EXCEPTION(std::bad_variant_access, (void)missing.value());

    const Result<int, Why> refused = Parsed("4x");
    QVERIFY(refused.kind() == Why::Refused);
    QCOMPARE(refused.failure().detail, std::string("'4x' is not a number"));
}

void TestResult::nothingOrFailure()
{
    QVERIFY(Checked(9).ok());
    const Result<> above = Checked(10);
    QVERIFY(!above);
    QCOMPARE(above.detail(), std::string("10 is above 9"));
    // A failure built without a kind reports NoKind{} as its kind.
    QVERIFY(above.kind() == NoKind{});
}

void TestResult::valueMovesOut()
{
    Result<std::unique_ptr<int>> held(std::make_unique<int>(7));
    // value() on an rvalue result lets the move-only unique_ptr be moved out; a copy of it could
    // not compile.
    const std::unique_ptr<int> taken = std::move(held).value();
    QCOMPARE(*taken, 7);
}

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
