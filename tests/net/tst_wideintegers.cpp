// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include "wideintegers_p.h"

#include <QJsonDocument>
#include <QTest>

#include <cmath>

// Qt 5's JSON read again with integers past 2^53 exact: otherwise as Qt reads it.
class tst_WideIntegers : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void readsAsQtDoes_data();
    void readsAsQtDoes();
    void keepsWideIntegers_data();
    void keepsWideIntegers();
};

void tst_WideIntegers::readsAsQtDoes_data()
{
    // The expected value is what QJsonDocument makes of the same text, so each row must be valid
    // JSON.
    QTest::addColumn<QByteArray>("text");
    // The -0 has to stay at index 4: readsAsQtDoes() compares the sign of that element.
    QTest::newRow("scalars") << QByteArray(R"([null, true, false, 0, -0, 1.5, -2e3, 1E-7, "s"])");
    QTest::newRow("near the limit") << QByteArray("[9007199254740992, -9007199254740992, "
                                                  "4503599627370497, 12345678901234567.0]");
    // One past either end of a qint64, so no qlonglong can hold them and Qt's reading as doubles
    // is the measure.
    QTest::newRow("past int64") << QByteArray("[9223372036854775808, -9223372036854775809]");
    QTest::newRow("escapes and UTF-8")
        << QByteArray(R"({"k\u00e9y": "a\"b\\c\/\n\ud83d\ude00", "gr\u00f6\u00dfe": "thé"})");
    QTest::newRow("nesting") << QByteArray(R"({"a": [[], {}, [{"b": [1, {"c": null}]}]]})");
    QTest::newRow("duplicate keys") << QByteArray(R"({"a": 1, "a": 2})");
    QTest::newRow("white space") << QByteArray(" \r\n\t{ \"a\" : [ 1 , 2 ] } \n");
}

void tst_WideIntegers::readsAsQtDoes()
{
    QFETCH(QByteArray, text);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QVariant qt = document.toVariant();
    QCOMPARE(WideIntegers::read(text), qt);
    // The signs of zero too, which compare equal.
    if (document.isArray())
        QCOMPARE(std::signbit(WideIntegers::read(text).toList().value(4).toDouble()),
            std::signbit(qt.toList().value(4).toDouble()));
}

void tst_WideIntegers::keepsWideIntegers_data()
{
    // mayHold may be true for a text with no wide integer in it, as the row with digits in a
    // string shows; value is what read() gives, an invalid QVariant where the text is refused.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("mayHold");
    QTest::addColumn<QVariant>("value");
    // The least positive integer a double cannot hold: it would round to 9007199254740992.
    QTest::newRow("2^53 + 1") << QByteArray("9007199254740993") << true
                              << QVariant(qlonglong(9007199254740993));
    // Written as a difference because 9223372036854775808, without its sign, does not fit a
    // qlonglong.
    QTest::newRow("least") << QByteArray("[-9223372036854775808]") << true
                           << QVariant(QVariantList { qlonglong(-9223372036854775807 - 1) });
    QTest::newRow("in a map") << QByteArray(R"({"n": 9223372036854775807, "d": 0.5})") << true
                              << QVariant(QVariantMap {
                                     { "n", qlonglong(9223372036854775807) }, { "d", 0.5 } });
    QTest::newRow("digits in a string") << QByteArray(R"("12345678901234567")") << true
                                        << QVariant(QStringLiteral("12345678901234567"));
    // Fifteen digits stay below 10^15, and so below 2^53, about 9.007 * 10^15: a double holds each
    // such integer.
    QTest::newRow("fifteen digits")
        << QByteArray("[123456789012345]") << false << QVariant(QVariantList { 123456789012345.0 });
    // Sixteen digits may pass 2^53 but these do not, so mayHold() is true and the values are
    // doubles all the same.
    QTest::newRow("fifteen, then sixteen digits")
        << QByteArray("[123456789012345, -1234567890123456, 0.5]") << true
        << QVariant(QVariantList { 123456789012345.0, -1234567890123456.0, 0.5 });
    QTest::newRow("sixteen digits, alone")
        << QByteArray("1234567890123456") << true << QVariant(1234567890123456.0);
    QTest::newRow("no JSON") << QByteArray("[12345678901234567") << true << QVariant();
    // The length is given because a QByteArray made from the bare literal would end at the nul.
    QTest::newRow("nul inside") << QByteArray("[1,\0 2]", 7) << false << QVariant();
    QTest::newRow("invalid UTF-8")
        << QByteArray("[\"\xff\", 12345678901234567]") << true << QVariant();
}

void tst_WideIntegers::keepsWideIntegers()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, mayHold);
    QFETCH(QVariant, value);
    // Wherever the digits fall against the words the text is looked at in.
    for (int shift = 0; shift < 8; ++shift)
        QCOMPARE(WideIntegers::mayHold(QByteArray(shift, ' ') + text), mayHold);
    const QVariant read = WideIntegers::read(text);
    QCOMPARE(read, value);
    // QVariant compares numbers across types, so a double equal to the integer would pass the line
    // above. For a list or a map this tells the container's type alone.
    QCOMPARE(read.userType(), value.userType());
}

QTEST_GUILESS_MAIN(tst_WideIntegers)
#include "tst_wideintegers.moc"
