// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "qtreading.h"
#include "warningguard.h"

#include <QTest>

class tst_AnswerReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void readsAsQt_data();
    void readsAsQt();
};

namespace {
QByteArray answer(const QByteArray &result)
{
    return R"({"jsonrpc":"2.0","id":1,"result":)" + result + '}';
}
} // namespace

void tst_AnswerReader::readsAsQt_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("reads");

    QTest::newRow("nested") << answer(
        R"({"a":[1,2,{"b":null}],"c":true,"d":false,"e":"","f":{},"g":[]})")
                            << true;
    QTest::newRow("scalar") << answer(R"("text")") << true;
    QTest::newRow("null result") << answer("null") << true;
    QTest::newRow("integers") << answer(
        "[0,-0,7,9007199254740993,-9007199254740993,9223372036854775807,"
        "-9223372036854775808]")
                              << true;
    QTest::newRow("doubles") << answer("[0.1,-1.5e-3,1e308,4.9e-324,1e-320,2.5,-0.5E2]") << true;
    // Whole numbers written as doubles, and integers past qint64's range.
    QTest::newRow("whole doubles")
        << answer("[1.0,-0.0,0.0,0e5,1e5,1E+2,-9223372036854775809,9223372036854775808,"
                  "18446744073709551615,1e300,123456789012345678901234567890]")
        << true;
    QTest::newRow("long mantissa")
        << answer("[0.1000000000000000055511151231257827021181583404541015625000001,"
                  "2.00000000000000000000000000000000000000000000000000000001]")
        << true;
    QTest::newRow("strings") << answer(
        R"(["\u00e9\u4e2d","\ud83d\ude00","a\"b\\c\/\b\f\n\r\t","\u0000x",)"
        "\"\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80\",\"\xef\xbf\xbe\",\"\xed\x95\x9c\"]")
                             << true;
    QTest::newRow("escaped result key")
        << QByteArray(R"({"jsonrpc":"2.0","id":1,"res\u0075lt":[1]})") << true;
    QTest::newRow("members around the result")
        << QByteArray(R"({"result":[1],"extra":{"x":[1,"y"]},"id":"s","jsonrpc":"2.0"})") << true;
    QTest::newRow("white space") << QByteArray(
        " \t\r\n{ \"jsonrpc\" : \"2.0\" ,\n\"id\" : 1 , \"result\" : [ 1 , { } ] }\n ")
                                 << true;
    QTest::newRow("id past doubles")
        << QByteArray(R"({"jsonrpc":"2.0","id":9007199254740993,"result":1})") << true;

    // For Qt's parser: no answer with a result.
    QTest::newRow("notification") << QByteArray(R"({"jsonrpc":"2.0","method":"m","params":[1]})")
                                  << false;
    QTest::newRow("method after the result")
        << QByteArray(R"({"jsonrpc":"2.0","id":1,"result":1,"method":"m"})") << false;
    // Qt's parser keeps the last value of a key, or here, among so many, the first.
    QTest::newRow("duplicate keys")
        << QByteArray(R"({"":"","":1,"":"","":"","":1,"":"","":1,"":1,"":"","":0,"":1,"":1,)"
                      R"("":1,"":"","":0,"":1,"result":{}})")
        << false;
    QTest::newRow("two results") << QByteArray(
        R"({"jsonrpc":"2.0","id":1,"result":1,"result":[2]})")
                                 << false;
    QTest::newRow("error") << QByteArray(
        R"({"jsonrpc":"2.0","id":1,"error":{"code":1,"message":"no"}})")
                           << false;
    QTest::newRow("batch") << QByteArray(R"([{"jsonrpc":"2.0","id":1,"result":1}])") << false;
    QTest::newRow("lone value") << QByteArray("3") << false;
    // Not JSON, or not JSON as both read it.
    QTest::newRow("not json") << QByteArray("nope") << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("truncated") << QByteArray(R"({"jsonrpc":"2.0","id":1,"result":[1,)") << false;
    QTest::newRow("text after") << answer("1") + " x" << false;
    QTest::newRow("NUL after") << answer("1") + QByteArray(1, '\0') + "x" << false;
    QTest::newRow("NUL inside") << answer(QByteArray("\"a", 2) + QByteArray(1, '\0') + "b\"")
                                << false;
    QTest::newRow("byte order mark") << "\xef\xbb\xbf" + answer("1") << false;
    QTest::newRow("control character") << answer("\"a\x01z\"") << false;
    QTest::newRow("high surrogate alone") << answer(R"("\ud800x")") << false;
    QTest::newRow("low surrogate alone") << answer(R"("\udc00")") << false;
    QTest::newRow("surrogate in a key") << answer(R"({"\udc00":1})") << false;
    QTest::newRow("overlong UTF-8") << answer("\"\xc0\x80\"") << false;
    QTest::newRow("surrogate in UTF-8") << answer("\"\xed\xa0\x80\"") << false;
    QTest::newRow("UTF-8 cut short at the end") << QByteArray("{\"j\xf3u") << false;
    QTest::newRow("past U+10FFFF") << answer("\"\xf4\x90\x80\x80\"") << false;
    QTest::newRow("too large") << answer("1e400") << false;
    QTest::newRow("too small") << answer("[1e-400]") << false;
    QTest::newRow("rounds to zero") << answer("-2.4e-324") << false;
    QTest::newRow("leading zero") << answer("01") << false;
    QTest::newRow("deep") << answer(QByteArray(600, '[') + QByteArray(600, ']')) << false;
    QTest::newRow("too deep") << answer(QByteArray(1100, '[') + QByteArray(1100, ']')) << false;
}

// What it reads, it reads as QJsonDocument and toVariant() do, type for type, and its head is
// Qt's reading with the result null; what it declines, Qt's parser reads as it always did.
void tst_AnswerReader::readsAsQt()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, reads);
    const std::optional<AnswerReader::Read> read = AnswerReader::read(text);
    QCOMPARE(bool(read), reads);
    if (!read)
        return;
    const QString difference = differenceFromQt(text, *read);
    QVERIFY2(difference.isEmpty(), qPrintable(difference));
}

QTEST_MAIN(tst_AnswerReader)
#include "tst_answerreader.moc"
