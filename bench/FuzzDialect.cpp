// libFuzzer target: the T-SQL to PostgreSQL adapter. No input may crash it, and two
// invariants hold: a text without any of the forms it rewrites comes out unchanged, and the
// string literals of a plain text (balanced quotes, no names or comments) all survive. The one
// planned loss is the style argument of CONVERT, which CAST has no place for; texts with CONVERT
// are therefore left out of the literal check.
#include "db/SqlDialect.h"

#include <QRegularExpression>
#include <QStringList>
#include <cstddef>
#include <cstdint>

namespace {

bool hasRewrittenForm(const QString &s)
{
    static const QRegularExpression forms(QStringLiteral("\\[|CONVERT|ISNULL|APPLY|UPDATE"),
                                          QRegularExpression::CaseInsensitiveOption);
    return forms.match(s).hasMatch();
}

// The single-quoted literals of a text without quoted names and comments; false when the text
// is not plain in that sense.
bool plainLiterals(const QString &s, QStringList &literals)
{
    if (s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('[')) || s.contains(QLatin1String("--"))
        || s.contains(QLatin1String("/*")) || s.contains(QLatin1String("CONVERT"), Qt::CaseInsensitive))
        return false;
    int i = 0;
    while (i < s.size()) {
        if (s[i] != QLatin1Char('\'')) {
            ++i;
            continue;
        }
        int j = i + 1;
        for (;;) {
            if (j >= s.size())
                return false; // unterminated
            if (s[j] == QLatin1Char('\'')) {
                if (j + 1 < s.size() && s[j + 1] == QLatin1Char('\'')) {
                    j += 2;
                    continue;
                }
                break;
            }
            ++j;
        }
        literals.append(s.mid(i, j - i + 1));
        i = j + 1;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString in = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const QString out = SqlDialect::toPostgres(in);
    if (!hasRewrittenForm(in) && out != in)
        __builtin_trap();
    QStringList literals;
    if (plainLiterals(in, literals))
        for (const QString &l : literals)
            if (!out.contains(l))
                __builtin_trap();
    return 0;
}
