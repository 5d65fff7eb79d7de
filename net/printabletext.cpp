// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "printabletext_p.h"

// Copies the text character by character, putting ? for each unprintable one, and adds dots where
// maxLength UTF-16 units are out and more text remains.
QString printableText(const QString &text, int maxLength)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (shown.size() >= maxLength) {
            shown += QStringLiteral("...");
            break;
        }
        const QChar c = text.at(i);
        // A pair is kept whole, so 199 of 200 units can become 201.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const bool print = QChar::isPrint(QChar::surrogateToUcs4(c, text.at(i + 1)));
            shown += print ? text.mid(i, 2) : QStringLiteral("?");
            ++i;
            continue;
        }
        shown += c.isPrint() ? c : QLatin1Char('?');
    }
    return shown;
}
