// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtGlobal>

#if defined(JSONRPCNET_BUILD)
#define JSONRPCNET_EXPORT Q_DECL_EXPORT
#else
#define JSONRPCNET_EXPORT Q_DECL_IMPORT
#endif
