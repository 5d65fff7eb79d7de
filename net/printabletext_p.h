// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QString>

// Text a server or a setting chose (a close reason, a reason phrase, a header's name), as it may
// be shown: without its control and format characters, and not at any length.
QString printableText(const QString &text, int maxLength = 200);
