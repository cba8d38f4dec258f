#include "db/SqlRewrite.h"
#include "db/SqlTokens.h"

#include <QList>

namespace {

using SqlTokens::isQuotedName;
using SqlTokens::isWord;
using SqlTokens::Kind;
using SqlTokens::Token;
using SqlTokens::tokenize;

// Tokens at parenthesis depth 0, as indexes into the token list (blanks and comments left out).
QList<qsizetype> topLevel(const QList<Token> &tokens)
{
    QList<qsizetype> out;
    int depth = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens.at(i);
        if (t.kind == Kind::Punct && t.text == QLatin1String("(")) {
            ++depth;
        } else if (t.kind == Kind::Punct && t.text == QLatin1String(")")) {
            depth = std::max(0, depth - 1);
        } else if (depth == 0 && t.kind != Kind::Space && t.kind != Kind::Comment) {
            out.append(i);
        }
    }
    return out;
}

// A name or expression compared without blanks, quotes and case.
QString normalised(QString text)
{
    QString out;
    for (const Token &t : tokenize(text)) {
        if (t.kind == Kind::Space || t.kind == Kind::Comment)
            continue;
        if (isQuotedName(t) && t.text.size() >= 2)
            out += t.text.mid(1, t.text.size() - 2);
        else
            out += t.text;
    }
    return out.toLower();
}

struct SelectItem {
    QString expression;
    QString alias;
};

// The items of the outermost select list: "expression AS alias", "expression alias" or a plain
// (dotted) name, whose last part names the column.
QList<SelectItem> selectItems(const QString &sql)
{
    const QList<Token> tokens = tokenize(sql);
    const QList<qsizetype> top = topLevel(tokens);
    qsizetype from = -1, to = -1;
    for (qsizetype k = 0; k < top.size(); ++k) {
        const Token &t = tokens.at(top.at(k));
        if (from < 0 && isWord(t, "SELECT")) {
            from = k + 1;
            while (from < top.size()
                   && (isWord(tokens.at(top.at(from)), "DISTINCT") || isWord(tokens.at(top.at(from)), "ALL")))
                ++from;
        } else if (from >= 0 && isWord(t, "FROM")) {
            to = k;
            break;
        }
    }
    QList<SelectItem> items;
    if (from < 0 || to < 0)
        return items;
    // Split at the commas of depth 0 between SELECT and FROM.
    qsizetype start = tokens.at(top.at(from)).pos;
    const auto finish = [&](qsizetype end) {
        const QString text = sql.mid(start, end - start).trimmed();
        SelectItem item;
        const QList<Token> it = tokenize(text);
        const QList<qsizetype> itTop = topLevel(it);
        qsizetype as = -1;
        for (qsizetype k = 0; k < itTop.size(); ++k)
            if (isWord(it.at(itTop.at(k)), "AS"))
                as = k;
        if (as >= 0 && as + 1 < itTop.size()) {
            item.expression = text.left(it.at(itTop.at(as)).pos);
            item.alias = normalised(it.at(itTop.at(as + 1)).text);
        } else if (itTop.size() >= 2 && (it.at(itTop.last()).kind == Kind::Word || isQuotedName(it.at(itTop.last())))
                   && (it.at(itTop.at(itTop.size() - 2)).kind != Kind::Punct
                       || it.at(itTop.at(itTop.size() - 2)).text == QLatin1String(")"))) {
            // expression alias, without AS
            item.expression = text.left(it.at(itTop.last()).pos);
            item.alias = normalised(it.at(itTop.last()).text);
        } else {
            item.expression = text;
            if (!itTop.isEmpty() && (it.at(itTop.last()).kind == Kind::Word || isQuotedName(it.at(itTop.last()))))
                item.alias = normalised(it.at(itTop.last()).text);
        }
        item.expression = normalised(item.expression);
        items.append(item);
    };
    for (qsizetype k = from; k < to; ++k) {
        const Token &t = tokens.at(top.at(k));
        if (t.kind == Kind::Punct && t.text == QLatin1String(",")) {
            finish(t.pos);
            start = t.pos + 1;
        }
    }
    finish(tokens.at(top.at(to)).pos);
    return items;
}

// The items of an ORDER BY list, split at the commas of depth 0.
QStringList orderItems(const QString &list)
{
    QStringList out;
    const QList<Token> tokens = tokenize(list);
    qsizetype start = 0;
    for (qsizetype i : topLevel(tokens)) {
        const Token &t = tokens.at(i);
        if (t.kind == Kind::Punct && t.text == QLatin1String(",")) {
            out.append(list.mid(start, t.pos - start).trimmed());
            start = t.pos + 1;
        }
    }
    const QString last = list.mid(start).trimmed();
    if (!last.isEmpty())
        out.append(last);
    return out;
}

// An ORDER BY item without its direction.
QString withoutDirection(const QString &item)
{
    const QList<Token> tokens = tokenize(item);
    const QList<qsizetype> top = topLevel(tokens);
    if (!top.isEmpty() && (isWord(tokens.at(top.last()), "ASC") || isWord(tokens.at(top.last()), "DESC")))
        return item.left(tokens.at(top.last()).pos);
    return item;
}

} // namespace

namespace SqlRewrite {

OrderSplit splitOrderBy(const QString &tsql)
{
    const QList<Token> tokens = tokenize(tsql);
    const QList<qsizetype> top = topLevel(tokens);
    for (qsizetype k = top.size() - 2; k >= 0; --k) {
        if (isWord(tokens.at(top.at(k)), "ORDER") && isWord(tokens.at(top.at(k + 1)), "BY")) {
            const Token &by = tokens.at(top.at(k + 1));
            QString list = tsql.mid(by.pos + by.text.size()).trimmed();
            while (list.endsWith(QLatin1Char(';')))
                list.chop(1);
            QString body = tsql.left(tokens.at(top.at(k)).pos);
            while (!body.isEmpty() && body.back().isSpace())
                body.chop(1);
            return {body, list.trimmed()};
        }
    }
    QString body = tsql;
    while (!body.isEmpty() && (body.back().isSpace() || body.back() == QLatin1Char(';')))
        body.chop(1);
    return {body, {}};
}

QString orderedByColumn(const QString &tsql, int column, bool descending, const QStringList &columnNames)
{
    const OrderSplit split = splitOrderBy(tsql);
    const QList<SelectItem> items = selectItems(split.body);
    QStringList names; // what may name the column in the statement's own order
    names << QString::number(column + 1) << columnNames.value(column).toLower();
    if (column >= 0 && column < items.size())
        names << items.at(column).alias << items.at(column).expression;
    names.removeAll(QString());

    QStringList order{QString::number(column + 1) + (descending ? QStringLiteral(" DESC") : QString())};
    for (const QString &item : orderItems(split.orderList))
        if (!names.contains(normalised(withoutDirection(item))))
            order.append(item);
    return split.body + QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
}

QString counting(const QString &tsql)
{
    return QStringLiteral("SELECT COUNT(*) FROM (") + splitOrderBy(tsql).body + QStringLiteral(") AS vk_anzahl");
}

} // namespace SqlRewrite
