// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#pragma once

#include <QSet>
#include <QString>

// How names of a document become C++ names. Each character that cannot be in an identifier
// becomes '_', runs of '_' become one, and a name that starts with a digit gets a '_' in front;
// a C++ keyword, or a macro that Qt or the C library defines (errno's and the limits' among
// them, by how they are spelled), gets '_' appended, and a name taken already in the same scope
// a number from 2 on.
namespace Identifiers {

// The name as an identifier, as it is spelled otherwise ("eth_getBalance", "rpc_discover").
QString plain(const QString &name);
// The name in PascalCase, for types and enumerators ("in-progress" is InProgress).
QString pascal(const QString &name);
// The identifier with its first letter in capitals ("notify" + "UpperFirst").
QString upperFirst(const QString &identifier);
// Whether no C++ name may be spelled so: a keyword, or a macro of Qt's or the C library's.
bool isReserved(const QString &identifier);

// One scope's names: each taken once. A scope inside another sees the outer one's names as
// taken, without a copy of them.
class Scope
{
public:
    explicit Scope(const Scope *outer = nullptr)
        : m_outer(outer)
    {
    }

    // The identifier, or the first of it with a number appended that is free; taken from then
    // on.
    QString take(const QString &identifier);
    // The same for two names that go together ("list", "listAndWait"): the suffix that frees
    // both.
    QString takePair(const QString &identifier, const QString &second);
    void reserve(const QString &identifier) { m_taken.insert(identifier); }
    bool isTaken(const QString &identifier) const
    {
        return m_taken.contains(identifier) || (m_outer && m_outer->isTaken(identifier));
    }

private:
    const Scope *m_outer;
    QSet<QString> m_taken;
};

} // namespace Identifiers
