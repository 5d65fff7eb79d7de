// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <jsonrpcnet/jsonrpcnet_global.h>

#include <QString>
#include <QStringList>

#include <optional>

// A command line split into its words as a POSIX shell splits one, without expanding anything:
// blanks separate words; single quotes keep what they enclose as it is; double quotes keep it
// too, but for a backslash before '"', '\', '$' or '`'; a backslash elsewhere keeps the next
// character. Quotes make a word even when they hold nothing (""). Nothing, with the reason,
// for a quote left open.
JSONRPCNET_EXPORT std::optional<QStringList> splitCommandLine(const QString &text, QString *error);

// The words written so that splitCommandLine() gives them back, quoted only where they need it.
JSONRPCNET_EXPORT QString joinCommandLine(const QStringList &words);
