#include "db/SqlDialect.h"
#include "db/SqlTokens.h"

#include <QList>

namespace {

using SqlTokens::isWord;
using SqlTokens::Kind;
using SqlTokens::Token;
using SqlTokens::tokenize;

bool isPunct(const Token &t, char c) { return t.kind == Kind::Punct && t.text == QLatin1Char(c); }
bool significant(const Token &t) { return t.kind != Kind::Space && t.kind != Kind::Comment; }

qsizetype nextSignificant(const QList<Token> &t, qsizetype i, qsizetype end)
{
    while (i < end && !significant(t.at(i)))
        ++i;
    return i;
}

// Index of the parenthesis that closes the one at open, or end when it is not closed.
qsizetype matching(const QList<Token> &t, qsizetype open, qsizetype end)
{
    int depth = 0;
    for (qsizetype i = open; i < end; ++i) {
        if (isPunct(t.at(i), '('))
            ++depth;
        else if (isPunct(t.at(i), ')') && --depth == 0)
            return i;
    }
    return end;
}

QString rewrite(const QList<Token> &t, qsizetype begin, qsizetype end);

QString bracketToQuoted(const QString &b)
{
    QString inner = b.mid(1);
    if (inner.endsWith(QLatin1Char(']')))
        inner.chop(1);
    inner.replace(QLatin1String("]]"), QLatin1String("]"));
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

// Rewrites the expression-level forms in the tokens [begin, end).
QString rewrite(const QList<Token> &t, qsizetype begin, qsizetype end)
{
    QString out;
    for (qsizetype i = begin; i < end; ++i) {
        const Token &tok = t.at(i);
        if (tok.kind == Kind::Bracket) {
            out += bracketToQuoted(tok.text);
            continue;
        }
        if (tok.kind == Kind::Word) {
            const qsizetype nx = nextSignificant(t, i + 1, end);
            const bool call = nx < end && isPunct(t.at(nx), '(');
            if (call && isWord(tok, "ISNULL")) {
                out += QLatin1String("COALESCE");
                continue;
            }
            if (call && isWord(tok, "CONVERT")) {
                const qsizetype close = matching(t, nx, end);
                qsizetype comma = -1;
                int depth = 0;
                for (qsizetype k = nx + 1; k < close; ++k) {
                    if (isPunct(t.at(k), '('))
                        ++depth;
                    else if (isPunct(t.at(k), ')'))
                        --depth;
                    else if (depth == 0 && isPunct(t.at(k), ',')) {
                        comma = k;
                        break;
                    }
                }
                if (comma > 0 && close < end) {
                    // A third argument (a style) has no meaning for CAST; it is dropped.
                    qsizetype exprEnd = close;
                    depth = 0;
                    for (qsizetype k = comma + 1; k < close; ++k) {
                        if (isPunct(t.at(k), '('))
                            ++depth;
                        else if (isPunct(t.at(k), ')'))
                            --depth;
                        else if (depth == 0 && isPunct(t.at(k), ',')) {
                            exprEnd = k;
                            break;
                        }
                    }
                    out += QLatin1String("CAST(") + rewrite(t, comma + 1, exprEnd).trimmed() + QLatin1String(" AS ")
                           + rewrite(t, nx + 1, comma).trimmed() + QLatin1Char(')');
                    i = close;
                    continue;
                }
            }
            if (isWord(tok, "CROSS")) {
                const qsizetype ap = nextSignificant(t, i + 1, end);
                if (ap < end && isWord(t.at(ap), "APPLY")) {
                    out += QLatin1String("CROSS JOIN LATERAL");
                    i = ap;
                    continue;
                }
            }
        }
        out += tok.text;
    }
    return out;
}

// The FROM clause names the target table again: how to refer to that instance, or empty.
QString targetReference(const QList<Token> &t, qsizetype from, qsizetype end, const QString &target)
{
    const QString bare = target.section(QLatin1Char('.'), -1).toLower();
    int depth = 0;
    bool expectTable = true; // right after FROM, JOIN or a comma
    for (qsizetype i = from; i < end; ++i) {
        const Token &tok = t.at(i);
        if (!significant(tok))
            continue;
        if (isPunct(tok, '(')) {
            ++depth;
            expectTable = false;
            continue;
        }
        if (isPunct(tok, ')')) {
            --depth;
            continue;
        }
        if (depth != 0)
            continue;
        if (isWord(tok, "JOIN") || isPunct(tok, ',')) {
            expectTable = true;
            continue;
        }
        if (!expectTable)
            continue;
        expectTable = false;
        if (tok.kind != Kind::Word && tok.kind != Kind::Quoted && tok.kind != Kind::Bracket)
            continue;
        // A possibly qualified name: word(.word)*
        QString written = tok.kind == Kind::Bracket ? bracketToQuoted(tok.text) : tok.text;
        QString last = tok.text;
        qsizetype k = i + 1;
        while (k + 1 < end && isPunct(t.at(k), '.')
               && (t.at(k + 1).kind == Kind::Word || t.at(k + 1).kind == Kind::Bracket
                   || t.at(k + 1).kind == Kind::Quoted)) {
            const Token &part = t.at(k + 1);
            written += QLatin1Char('.') + (part.kind == Kind::Bracket ? bracketToQuoted(part.text) : part.text);
            last = part.text;
            k += 2;
        }
        QString lastBare = last;
        if (lastBare.startsWith(QLatin1Char('[')) || lastBare.startsWith(QLatin1Char('"')))
            lastBare = lastBare.mid(1, lastBare.size() - 2);
        if (lastBare.toLower() != bare)
            continue;
        // An alias, with or without AS, names the instance.
        qsizetype a = nextSignificant(t, k, end);
        if (a < end && isWord(t.at(a), "AS"))
            a = nextSignificant(t, a + 1, end);
        static const char *keywords[] = {"INNER", "LEFT",  "RIGHT", "FULL",  "CROSS", "JOIN", "ON",
                                         "WHERE", "OUTER", "WITH",  "GROUP", "ORDER", "UNION"};
        if (a < end && t.at(a).kind == Kind::Word) {
            bool kw = false;
            for (const char *w : keywords)
                kw = kw || isWord(t.at(a), w);
            if (!kw)
                return t.at(a).text;
        }
        return written;
    }
    return {};
}

QString rewriteStatement(const QList<Token> &t, qsizetype begin, qsizetype end)
{
    const qsizetype first = nextSignificant(t, begin, end);
    if (first >= end || !isWord(t.at(first), "UPDATE"))
        return rewrite(t, begin, end);
    // UPDATE <target> SET ... FROM ... [WHERE ...]
    qsizetype i = nextSignificant(t, first + 1, end);
    if (i >= end)
        return rewrite(t, begin, end);
    QString target = t.at(i).text;
    qsizetype k = i + 1;
    while (k + 1 < end && isPunct(t.at(k), '.') && t.at(k + 1).kind != Kind::Space) {
        target += QLatin1Char('.') + t.at(k + 1).text;
        k += 2;
    }
    qsizetype from = -1, where = -1;
    int depth = 0;
    for (qsizetype j = k; j < end; ++j) {
        const Token &tok = t.at(j);
        if (isPunct(tok, '('))
            ++depth;
        else if (isPunct(tok, ')'))
            --depth;
        else if (depth == 0 && from < 0 && isWord(tok, "FROM"))
            from = j;
        else if (depth == 0 && from >= 0 && isWord(tok, "WHERE")) {
            where = j;
            break;
        }
    }
    if (from < 0)
        return rewrite(t, begin, end);
    const qsizetype fromEnd = where < 0 ? end : where;
    const QString ref = targetReference(t, from + 1, fromEnd, target);
    if (ref.isEmpty())
        return rewrite(t, begin, end); // PostgreSQL's UPDATE ... FROM means the same here
    QString out = rewrite(t, begin, from);
    while (out.endsWith(QLatin1Char(' ')) || out.endsWith(QLatin1Char('\t')) || out.endsWith(QLatin1Char('\n'))
           || out.endsWith(QLatin1Char('\r')))
        out.chop(1);
    out += QLatin1String(" WHERE ctid IN (SELECT ") + ref + QLatin1String(".ctid FROM ")
           + rewrite(t, from + 1, fromEnd).trimmed();
    if (where >= 0)
        out += QLatin1String(" WHERE ") + rewrite(t, where + 1, end).trimmed();
    out += QLatin1Char(')');
    return out;
}

} // namespace

namespace SqlDialect {

QString toPostgres(const QString &tsql)
{
    const QList<Token> t = tokenize(tsql);
    QString out;
    qsizetype start = 0;
    int depth = 0;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (isPunct(t.at(i), '('))
            ++depth;
        else if (isPunct(t.at(i), ')'))
            --depth;
        else if (depth == 0 && isPunct(t.at(i), ';')) {
            out += rewriteStatement(t, start, i) + QLatin1Char(';');
            start = i + 1;
        }
    }
    out += rewriteStatement(t, start, t.size());
    return out;
}

} // namespace SqlDialect

namespace SqlDialect {

QString rowCountBatch(const QString &statement)
{
    // The statement stands on lines of its own, so a trailing comment in it cannot swallow the rest.
    return QStringLiteral("SET NOCOUNT ON;\nDECLARE @vk_rowcount bigint;\n") + statement
           + QStringLiteral("\n;\nSET @vk_rowcount = ROWCOUNT_BIG();\nSET NOCOUNT OFF;\nSELECT @vk_rowcount AS ")
           + QLatin1String(RowCountColumn) + QLatin1Char(';');
}

QString heartbeatAgeQuery(bool postgres)
{
    if (postgres)
        return QStringLiteral("SELECT CAST(FLOOR(EXTRACT(EPOCH FROM (CURRENT_TIMESTAMP - LetzterHerzschlag))) AS "
                              "bigint) AS AlterSekunden FROM dbo.tSchedulerStatus WHERE Dienst = ?");
    return QStringLiteral("SELECT DATEDIFF_BIG(SECOND, LetzterHerzschlag, SYSDATETIMEOFFSET()) AS AlterSekunden "
                          "FROM dbo.tSchedulerStatus WHERE Dienst = ?");
}

QString loginChallengeQuery(bool postgres)
{
    return postgres ? QStringLiteral("SELECT Parameter, Challenge FROM dbo.vk_login_challenge(CAST(? AS varchar))")
                    : QStringLiteral("EXEC dbo.vk_login_challenge ?");
}

QString loginCheckQuery(bool postgres)
{
    return postgres ? QStringLiteral("SELECT Ergebnis, Mit_Id, Fehlversuche, Wartesekunden FROM "
                                     "dbo.vk_login_pruefen(CAST(? AS varchar), CAST(? AS varchar))")
                    : QStringLiteral("EXEC dbo.vk_login_pruefen ?, ?");
}

} // namespace SqlDialect
