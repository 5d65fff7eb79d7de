// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QtCore/qglobal.h>

#if defined(HOSTCOMMANDS_BUILD)
#define HOSTCOMMANDS_EXPORT Q_DECL_EXPORT
#else
#define HOSTCOMMANDS_EXPORT Q_DECL_IMPORT
#endif
