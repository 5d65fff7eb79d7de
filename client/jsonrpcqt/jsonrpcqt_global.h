// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#if defined(JSONRPCQT_BUILD)
#define JSONRPCQT_EXPORT Q_DECL_EXPORT
#else
#define JSONRPCQT_EXPORT Q_DECL_IMPORT
#endif
