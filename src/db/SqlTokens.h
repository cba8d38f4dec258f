#pragma once
// The one tokenizer of SQL text that the dialect adapter and the statement rewriter share: literals
// '…', quoted names "…" and […] (a doubled closing character stands for itself), comments -- and
// /* */, words, single characters. The tokens' texts put together give the text again.
#include <QList>
#include <QString>

namespace SqlTokens {

enum class Kind { Space, Comment, String, Quoted, Bracket, Word, Punct };

struct Token {
    Kind kind;
    qsizetype pos; // where the token starts in the text
    QString text;
};

QList<Token> tokenize(const QString &s);

// A word, case-insensitively.
bool isWord(const Token &t, const char *w);
// A name in quotes of either kind: "…" or […].
inline bool isQuotedName(const Token &t) { return t.kind == Kind::Quoted || t.kind == Kind::Bracket; }

} // namespace SqlTokens
