// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QByteArray>
#include <QHash>
#include <QJsonDocument>
#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Parses large texts on a thread of its own, so that the thread the texts come to goes on
// while a server's megabytes are taken apart: the JSON, and for a text that is one answer the
// answer's members as QVariants, as replies read them. What it hands back is implicitly shared
// and never copied again. The thread starts with the first text and ends, once the text under
// way is parsed, with the parser. Work and results cross under a mutex of the standard
// library's, which ThreadSanitizer sees, not in Qt's events.
class JSONRPCNET_EXPORT MessageParser : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(MessageParser)

public:
    // Reads a call's result into the type its caller wants, on the thread: it must touch
    // nothing but the value. What it makes is the caller's.
    using ResultReader = std::shared_ptr<void> (*)(const QVariant &result);
    // The readers of calls in flight, by id.
    using ResultReaders = QHash<qint64, ResultReader>;

    // Texts from this size on go to the thread; a smaller one is parsed sooner than it would be
    // handed over and back. See doc/reliability.md.
    static constexpr qsizetype OffThreadBytes = 128 * 1024;

    struct Parsed
    {
        Parsed() = default;
        explicit Parsed(const QJsonDocument &document)
            : document(document)
        {
        }

        // The text's JSON; for one answer with a result, read as AnswerReader reads it, that
        // result is null here and made in answer only.
        QJsonDocument document;
        // For one answer (an object without "method"): as ParsedText::answerMap() makes it; for
        // a notification, its members.
        QVariantMap answer;
        // For the answer of a call with a reader: what the reader made of its result.
        std::shared_ptr<void> read;
        // For a batch: each element's members as answer has them for one, or none for an
        // element that is no answer.
        QList<QVariantMap> elements;

        // What was made of a batch's element, as of one answer.
        Parsed element(int index) const
        {
            Parsed made;
            made.answer = elements.value(index);
            return made;
        }
    };

    explicit MessageParser(QObject *parent = nullptr);
    ~MessageParser() override;

    // Parses the text on the thread; done runs on this object's thread with the number this
    // returns, in the order the texts were given, unless the context has gone by then.
    // An answer to one of the readers' calls has its result read by the call's reader.
    quint64 parse(const QByteArray &text, const ResultReaders &readers, QObject *context,
        std::function<void(quint64, Parsed)> done);
    // What the thread makes of a text.
    static Parsed parseHere(const QByteArray &text, const ResultReaders &readers = {});
    // Lets go of a value the thread made, there: freeing the megabytes of a large answer costs
    // the thread that frees them nearly what making them did. Where this holds the last
    // reference, the value is freed on the thread.
    template <typename Value> void dispose(const Value &value)
    {
        if (m_thread.joinable())
            give({ 0, {}, {}, [held = value] { Q_UNUSED(held) } });
    }

private:
    struct Work
    {
        quint64 id = 0;
        QByteArray text;
        ResultReaders readers;
        std::function<void()> drop; // or a value to let go of there
    };
    struct Job
    {
        QPointer<QObject> context;
        std::function<void(quint64, Parsed)> done;
    };
    void give(Work &&work);
    void run();
    // On this object's thread, told by the thread.
    Q_INVOKABLE void takeResults();

    QHash<quint64, Job> m_jobs; // on this object's thread
    quint64 m_nextId = 0;
    std::mutex m_mutex; // for what follows
    std::condition_variable m_wake;
    std::deque<Work> m_work;
    std::deque<std::pair<quint64, Parsed>> m_results;
    bool m_told = false; // takeResults() is on its way
    bool m_stopping = false;
    std::thread m_thread;
};
