// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "messageparser_p.h"

#include "answerreader_p.h"
#include "integralid_p.h"
#include "parsedtext_p.h"

#include <QJsonArray>
#include <QJsonObject>

// Moves the parsing of large texts to one worker thread and brings the outcome back to the
// object's own. parse() keeps the caller's callback under a number and queues the text; run()
// parses texts in the order given, outside the mutex, and queues what it made; takeResults(), run
// from the event loop, pairs each result with its callback by that number. m_jobs and m_nextId
// have no lock, so parse() must be called on the object's thread.
MessageParser::MessageParser(QObject *parent)
    : QObject(parent)
{
}

MessageParser::~MessageParser()
{
    if (!m_thread.joinable())
        return;
    // The text under way is parsed to its end; what waits behind it goes with the parser.
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex: a worker between testing the condition and falling asleep would
        // otherwise miss the wake-up, and join() would wait forever.
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

MessageParser::Parsed MessageParser::parseHere(const QByteArray &text, const ResultReaders &readers)
{
    Parsed parsed;
    if (std::optional<AnswerReader::Read> read = AnswerReader::read(text)) {
        parsed.document = QJsonDocument(read->head);
        parsed.answer = std::move(read->members);
    } else {
        parsed.document = QJsonDocument::fromJson(text);
        if (parsed.document.isArray()) {
            const QJsonArray batch = parsed.document.array();
            parsed.elements.reserve(batch.size());
            for (const QJsonValue &element : batch) {
                // An element that is no object turns into an empty one here, and something is
                // appended either way, so places in elements match those in the batch.
                const QJsonObject message = element.toObject();
                parsed.elements.append(message.contains(QLatin1String("method"))
                        ? QVariantMap()
                        : ParsedText::answerMap(message));
            }
            return parsed;
        }
        if (!parsed.document.isObject())
            return parsed;
        const QJsonObject message = parsed.document.object();
        if (message.contains(QLatin1String("method"))) {
            // A notification's members, for whoever reads its params.
            if (!message.contains(QLatin1String("id")))
                parsed.answer = message.toVariantMap();
            return parsed;
        }
        parsed.answer = ParsedText::answerMap(message);
    }
    const auto result = parsed.answer.constFind(QStringLiteral("result"));
    const std::optional<qint64> id
        = integralId(parsed.document.object().value(QLatin1String("id")));
    // Without an integral id the search is skipped, and an error answer has no result, so neither
    // reaches a reader.
    const auto reader = id ? readers.constFind(*id) : readers.cend();
    if (result != parsed.answer.cend() && reader != readers.cend())
        parsed.read = (*reader)(*result);
    return parsed;
}

quint64 MessageParser::parse(const QByteArray &text, const ResultReaders &readers, QObject *context,
    std::function<void(quint64, Parsed)> done)
{
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
    // Numbers start at 1, since dispose() queues its work under 0.
    const quint64 id = ++m_nextId;
    m_jobs.insert(id, { context, std::move(done) });
    give({ id, text, readers, {} });
    return id;
}

void MessageParser::give(Work &&work)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_work.push_back(std::move(work));
    }
    m_wake.notify_one();
}

void MessageParser::run()
{
    for (;;) {
        Work work;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_work.empty(); });
            if (m_stopping)
                return;
            work = std::move(m_work.front());
            m_work.pop_front();
        }
        if (work.drop)
            continue; // the value is let go of here, with the work
        Parsed parsed = parseHere(work.text, work.readers);
        // Let go of before the lock is taken, so that freeing a large text does not hold up the
        // other thread.
        work.text = QByteArray();
        work.readers = ResultReaders();
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_results.emplace_back(work.id, std::move(parsed));
        // By name, so that the event carries nothing of ours across; posted under the mutex,
        // which takeResults() and the destructor take before the event is deleted, so that
        // ThreadSanitizer sees the event made before it is freed.
        if (!std::exchange(m_told, true))
            QMetaObject::invokeMethod(this, "takeResults", Qt::QueuedConnection);
    }
}

void MessageParser::takeResults()
{
    std::deque<std::pair<quint64, Parsed>> results;
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        results.swap(m_results);
        // Cleared in the same lock as the swap: a result that comes later posts a new call, and
        // none is left lying.
        m_told = false;
    }
    const QPointer<MessageParser> guard(this);
    for (auto &result : results) {
        // Taken out before the callback runs, which may call parse() or delete the parser.
        const Job job = m_jobs.take(result.first);
        if (job.context)
            job.done(result.first, std::move(result.second));
        if (!guard)
            return;
    }
}
