#include "db/SqlTokens.h"

namespace SqlTokens {

namespace {
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('@') || c == QLatin1Char('#')
           || c == QLatin1Char('$');
}
} // namespace

QList<Token> tokenize(const QString &s)
{
    QList<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto closeQuoted = [&](QChar q, qsizetype start) {
        // A doubled closing character stands for itself inside the literal or name.
        qsizetype j = start + 1;
        while (j < n) {
            if (s.at(j) == q) {
                if (j + 1 < n && s.at(j + 1) == q) {
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n; // unterminated: the rest belongs to it
    };
    while (i < n) {
        const QChar c = s.at(i);
        qsizetype j = i + 1;
        Kind k;
        if (c.isSpace()) {
            while (j < n && s.at(j).isSpace())
                ++j;
            k = Kind::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && s.at(i + 1) == QLatin1Char('-')) {
            while (j < n && s.at(j) != QLatin1Char('\n'))
                ++j;
            k = Kind::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < n && s.at(i + 1) == QLatin1Char('*')) {
            const qsizetype e = s.indexOf(QLatin1String("*/"), i + 2);
            j = e < 0 ? n : e + 2;
            k = Kind::Comment;
        } else if (c == QLatin1Char('\'')) {
            j = closeQuoted(c, i);
            k = Kind::String;
        } else if (c == QLatin1Char('"')) {
            j = closeQuoted(c, i);
            k = Kind::Quoted;
        } else if (c == QLatin1Char('[')) {
            j = closeQuoted(QLatin1Char(']'), i);
            k = Kind::Bracket;
        } else if (isWordChar(c)) {
            while (j < n && isWordChar(s.at(j)))
                ++j;
            k = Kind::Word;
        } else {
            k = Kind::Punct;
        }
        out.append({k, i, s.mid(i, j - i)});
        i = j;
    }
    return out;
}

bool isWord(const Token &t, const char *w)
{
    return t.kind == Kind::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
}

} // namespace SqlTokens
