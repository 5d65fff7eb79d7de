// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <hostcommands/jsonrpcresponse.h>

#include <QObject>
#include <memory>
#include <vector>

// Counts how each watched reply ends: finished() emissions, failures, and destruction.
class ReplyWatch
{
public:
    struct Entry
    {
        int finished = 0;
        int failures = 0;
        int errorCode = -1;
        bool destroyed = false;
    };

    std::shared_ptr<Entry> watch(Response *reply)
    {
        auto entry = std::make_shared<Entry>();
        entries.push_back(entry);
        if (!reply) {
            entry->destroyed = true;
            return entry;
        }
        QObject::connect(reply, &Response::finished, [reply, entry] {
            ++entry->finished;
            if (reply->hasError()) {
                ++entry->failures;
                entry->errorCode = reply->error();
            }
        });
        QObject::connect(reply, &QObject::destroyed, [entry] { entry->destroyed = true; });
        return entry;
    }

    // Every watched reply has ended at most once and is gone.
    bool allEndedOnceAndFreed() const
    {
        for (const auto &entry : entries) {
            if (entry->finished > 1 || !entry->destroyed)
                return false;
        }
        return true;
    }

    std::vector<std::shared_ptr<Entry>> entries;
};
