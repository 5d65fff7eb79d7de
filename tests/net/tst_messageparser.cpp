// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "warningguard.h"

#include "messageparser_p.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

#include <memory>

class tst_MessageParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { WarningGuard::install(); }
    void parsesInOrder();
    void contextGoneMeanwhile();
    void goesWithWorkUnderWay();
};

namespace {
QByteArray largeAnswer(int id)
{
    QJsonArray items;
    for (int i = 0; i < 5000; ++i)
        items.append(QJsonObject { { "label", QStringLiteral("item %1").arg(i) }, { "kind", i } });
    return QJsonDocument(QJsonObject { { "jsonrpc", "2.0" }, { "id", id }, { "result", items } })
        .toJson(QJsonDocument::Compact);
}
} // namespace

// Results come in the order the texts were given, each as a parse here makes it: the members of
// one answer or notification, or of each answer of a batch; none for a request.
void tst_MessageParser::parsesInOrder()
{
    MessageParser parser;
    const QByteArrayList texts { largeAnswer(1), R"({"jsonrpc":"2.0","method":"m","params":[1]})",
        largeAnswer(2), R"([{"jsonrpc":"2.0","id":3,"result":3}])", "not json",
        R"({"jsonrpc":"2.0","id":9,"method":"m"})" };
    QList<MessageParser::Parsed> results;
    for (const QByteArray &text : texts)
        parser.parse(text, {}, this,
            [&results](quint64, MessageParser::Parsed parsed) { results.append(parsed); });
    QTRY_COMPARE(results.size(), texts.size());
    for (int i = 0; i < texts.size(); ++i) {
        const MessageParser::Parsed here = MessageParser::parseHere(texts.at(i));
        QCOMPARE(results.at(i).document, here.document);
        QCOMPARE(results.at(i).answer, here.answer);
        QCOMPARE(results.at(i).elements, here.elements);
    }
    QCOMPARE(results.at(0).answer.value("id").toInt(), 1);
    QCOMPARE(results.at(0).answer.value("result").toList().size(), 5000);
    // Read by the answer reader: the result is made once, in answer.
    QVERIFY(results.at(0).document.object().value("result").isNull());
    QCOMPARE(results.at(0).document.object().value("id").toInt(), 1);
    QCOMPARE(results.at(2).answer.value("id").toInt(), 2);
    QCOMPARE(results.at(1).answer.value("params"), QVariant(QVariantList { 1 }));
    QVERIFY(results.at(3).answer.isEmpty());
    QCOMPARE(results.at(3).elements.size(), 1);
    QCOMPARE(results.at(3).elements.at(0).value("result").toInt(), 3);
    QVERIFY(results.at(4).document.isNull());
    QVERIFY(results.at(5).answer.isEmpty());
    // What it made is let go of on its thread.
    for (const MessageParser::Parsed &result : qAsConst(results))
        parser.dispose(result);
}

// A result for a context that has gone is dropped; those of the others still come.
void tst_MessageParser::contextGoneMeanwhile()
{
    MessageParser parser;
    auto gone = std::make_unique<QObject>();
    int heard = 0;
    bool goneHeard = false;
    parser.parse(largeAnswer(1), {}, gone.get(),
        [&goneHeard](quint64, MessageParser::Parsed) { goneHeard = true; });
    parser.parse(largeAnswer(2), {}, this, [&heard](quint64, MessageParser::Parsed) { ++heard; });
    gone.reset();
    QTRY_COMPARE(heard, 1);
    QVERIFY(!goneHeard);
}

// The parser goes while texts wait for its thread: the one under way is parsed to its end, no
// result is handed on, and nothing is left behind.
void tst_MessageParser::goesWithWorkUnderWay()
{
    int heard = 0;
    {
        MessageParser parser;
        for (int i = 0; i < 20; ++i)
            parser.parse(
                largeAnswer(i), {}, this, [&heard](quint64, MessageParser::Parsed) { ++heard; });
        parser.dispose(MessageParser::parseHere(largeAnswer(99)));
    }
    QTest::qWait(50);
    QCOMPARE(heard, 0);
}

QTEST_MAIN(tst_MessageParser)
#include "tst_messageparser.moc"
