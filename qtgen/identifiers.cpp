// SPDX-FileCopyrightText: 2026 The jsonrpcclient authors
// SPDX-License-Identifier: MIT
#include "identifiers.h"

namespace Identifiers {

namespace {
// Spells arbitrary names as C++ identifiers and keeps them distinct within a scope. Spelling and
// claiming are separate steps: plain() and pascal() only map characters and do not look at
// reserved words, while a Scope appends '_' to a reserved name and a number to one already taken.
// A caller therefore spells a name first and uses what take() or takePair() returns, which may
// differ from what it passed.
bool isIdentifierChar(QChar c)
{
    // ASCII ranges, not QChar's own letter test, which would let letters such as "é" through.
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
        || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
        || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// Reserved spellings: no name of a document may become one.
const QSet<QString> &reserved()
{
    // Built on the first call and shared from then on; the initialisation of a local static runs
    // once, even with several threads.
    static const QSet<QString> names = [] {
        QSet<QString> set;
        const char *const words[] = { "alignas", "alignof", "and", "and_eq", "asm", "auto",
            "bitand", "bitor", "bool", "break", "case", "catch", "char", "char8_t", "char16_t",
            "char32_t", "class", "compl", "concept", "const", "consteval", "constexpr", "constinit",
            "const_cast", "continue", "co_await", "co_return", "co_yield", "decltype", "default",
            "delete", "do", "double", "dynamic_cast", "else", "enum", "explicit", "export",
            "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long",
            "mutable", "namespace", "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or",
            "or_eq", "private", "protected", "public", "register", "reinterpret_cast", "requires",
            "return", "short", "signed", "sizeof", "static", "static_assert", "static_cast",
            "struct", "switch", "template", "this", "thread_local", "throw", "true", "try",
            "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual", "void",
            "volatile", "wchar_t", "while", "xor", "xor_eq", "final", "override", "import",
            "module",
            // Qt's macros, and the C library's and the compiler's that a header may define.
            "signals", "slots", "emit", "foreach", "forever", "Q_SIGNALS", "Q_SLOTS", "Q_EMIT",
            "unix", "linux", "errno", "stdin", "stdout", "stderr", "assert", "NULL", "EOF", "TRUE",
            "FALSE", "EDOM", "ERANGE", "EINVAL", "BUFSIZ", "major", "minor", "DOMAIN", "OVERFLOW",
            "UNDERFLOW", "SING", "TLOSS", "PLOSS", "INFINITY", "NAN", "isnan", "isinf", "offsetof",
            "setjmp", "va_start", "va_end", "va_arg",
            // What generated types have of their own, or use unqualified.
            "staticMetaObject", "qt_check_for_QGADGET_macro", "QtGadgetHelper", "std", "Qt",
            "JsonRpc", "QString", "QVariant", "QVariantMap", "QVariantList", "QList", "QJsonValue",
            "QObject", "QJSValue", "QStringList", "qint64",
            // Qt's function-like macros and moc's members, and Qt 6's private namespaces.
            "qDebug", "qInfo", "qWarning", "qCritical", "qFatal", "qPrintable", "qUtf8Printable",
            "qMove", "qt_static_metacall", "qt_metacall", "qt_metacast", "QtPrivate",
            "QtMetaTypePrivate", "QPrivateSignal", "qt_getEnumMetaObject", "qt_getEnumName",
            // What QML's type declarations add.
            "qmlExtendedNamespace", "qt_qmlMarker_extendedNamespace", "QQmlPrivate" };
        for (const char *word : words)
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return names;
}

// Spelled as the C library's macros of a kind are: errno's (E and capitals, as ETIMEDOUT), and
// the limits' (capitals ending in _MAX, _MIN, _BIT or _C, as INT_MAX and INT64_C).
bool isMacroSpelling(const QString &identifier)
{
    const auto capital = [](QChar c) {
        return (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
    };
    // A single letter does not count, so a name "E" is left alone. Digits pass as capitals: "E2"
    // is treated as a macro and becomes "E2_" in a Scope.
    bool capitals = identifier.size() > 1;
    for (const QChar c : identifier)
        capitals = capitals && (capital(c) || c == QLatin1Char('_'));
    if (!capitals)
        return false;
    // Goes by spelling alone, so an ordinary word in capitals such as "EAST" is caught too and
    // gets its '_'.
    if (identifier.startsWith(QLatin1Char('E')) && !identifier.contains(QLatin1Char('_')))
        return true;
    for (const char *end : { "_MAX", "_MIN", "_BIT", "_C" }) {
        if (identifier.endsWith(QLatin1String(end)))
            return true;
    }
    return false;
}
} // namespace

bool isReserved(const QString &identifier)
{
    return reserved().contains(identifier) || isMacroSpelling(identifier)
        || identifier.startsWith(QLatin1String("Q_"))
        || identifier.startsWith(QLatin1String("QT_"));
}

QString plain(const QString &name)
{
    QString out;
    for (const QChar c : name) {
        const QChar mapped = isIdentifierChar(c) ? c : QLatin1Char('_');
        // "__" is the compiler's.
        if (mapped == QLatin1Char('_') && out.endsWith(QLatin1Char('_')))
            continue;
        out += mapped;
    }
    // So is '_' before a capital letter at the start.
    while (out.size() > 1 && out.at(0) == QLatin1Char('_') && out.at(1).isUpper())
        out.remove(0, 1);
    // Reached by an empty name and by one without a usable character: "$-" is first "_", as the
    // second '_' is skipped.
    if (out.isEmpty() || out == QLatin1String("_"))
        return QStringLiteral("unnamed");
    if (out.at(0).isDigit())
        out.prepend(QLatin1Char('_'));
    return out;
}

QString upperFirst(const QString &identifier)
{
    return identifier.left(1).toUpper() + identifier.mid(1);
}

QString pascal(const QString &name)
{
    // Separators are dropped and capitals inside a word are kept: "eth_getBalance" is
    // EthGetBalance. Different names can meet here, as "in-progress" and "in_progress" do; telling
    // them apart is left to Scope.
    QString out;
    bool upper = true;
    for (const QChar c : name) {
        if (!isIdentifierChar(c) || c == QLatin1Char('_')) {
            upper = true;
            continue;
        }
        out += upper ? c.toUpper() : c;
        upper = false;
    }
    if (out.isEmpty())
        return QStringLiteral("Unnamed");
    // A letter instead of the '_' that plain() uses, so the result still starts with a capital:
    // "2d" is T2d.
    if (out.at(0).isDigit())
        out.prepend(QLatin1Char('T'));
    return out;
}

QString Scope::take(const QString &identifier)
{
    return takePair(identifier, {});
}

QString Scope::takePair(const QString &identifier, const QString &second)
{
    // The '_' is added before the search for a free name, so the number follows it: "class" gives
    // class_ the first time and class_2 the second.
    const QString base = isReserved(identifier) ? identifier + QLatin1Char('_') : identifier;
    // The second argument is a suffix, not a whole name. If "listAndWait" is taken, "list" with
    // "AndWait" is refused although "list" is free, and list2 is tried along with list2AndWait.
    const auto taken = [&](const QString &name) {
        return isTaken(name) || (!second.isEmpty() && isTaken(name + second));
    };
    QString name = base;
    for (int n = 2; taken(name); ++n)
        name = base + QString::number(n);
    // Entered in this scope alone: the outer one is consulted by isTaken() but not changed, so
    // sibling scopes may use the same name.
    m_taken.insert(name);
    if (!second.isEmpty())
        m_taken.insert(name + second);
    return name;
}

} // namespace Identifiers
