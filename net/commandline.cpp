// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "commandline_p.h"

#include <utility>

namespace {
// A carriage return is no blank here, so it stays in the word it touches.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n');
}
} // namespace

std::optional<QStringList> splitCommandLine(const QString &text, QString *error)
{
    QStringList words;
    QString word;
    // Kept apart from the word's text, so that "" or '' still yields an empty word.
    bool inWord = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (isBlank(c)) {
            if (inWord)
                words.append(std::exchange(word, QString()));
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == QLatin1Char('\\')) {
            // The character taken is never looked at as a blank or quote. A backslash that ends
            // the text adds nothing, yet the word it began counts.
            if (++i < text.size())
                word += text.at(i);
            continue;
        }
        if (c != QLatin1Char('\'') && c != QLatin1Char('"')) {
            word += c;
            continue;
        }
        const int open = i;
        // Ends on the closing quote, which the outer loop then steps over without ending the word:
        // a'b c'd is the one word ab cd.
        for (++i; i < text.size() && text.at(i) != c; ++i) {
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            if (c == QLatin1Char('"') && text.at(i) == QLatin1Char('\\')
                && QStringLiteral("\"\\$`").contains(next))
                ++i;
            word += text.at(i);
        }
        // An escape skips ahead only when a character follows it, so i never passes the size and
        // equality is enough.
        if (i == text.size()) {
            if (error) {
                *error = QStringLiteral("the quote at %1 is not closed (quote a quote as \\%2, "
                                        "or inside the other quotes)")
                             .arg(open + 1)
                             .arg(c);
            }
            return std::nullopt;
        }
    }
    if (inWord)
        words.append(word);
    return words;
}

QString joinCommandLine(const QStringList &words)
{
    QStringList quoted;
    for (const QString &word : words) {
        // An empty word written bare would vanish on splitting, so it is quoted.
        bool plain = !word.isEmpty();
        for (const QChar c : word)
            plain = plain && !isBlank(c) && !QStringLiteral("'\"\\$`").contains(c);
        // A single quote cannot stand inside single quotes: they are closed, \' is written and
        // they open again, so it's becomes 'it'\''s'.
        quoted.append(plain ? word
                            : QLatin1Char('\'')
                    + QString(word).replace(QLatin1Char('\''), QStringLiteral("'\\''"))
                    + QLatin1Char('\''));
    }
    return quoted.join(QLatin1Char(' '));
}
