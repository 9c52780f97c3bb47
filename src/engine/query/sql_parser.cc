/*
 * Turns the text of one SELECT into a SelectStatement, or into an error that carries a number and
 * the text where parsing stopped. Tokenize cuts up the whole text first and cannot fail; Parser
 * then walks the tokens left to right, looking one token ahead. Its parse methods share the
 * position and fill one statement, so they must run in clause order. Tokens are views into the
 * caller's text, while names are copied into the statement.
 */
#include "engine/query/sql_parser.h"

#include <array>
#include <cstddef>

#include "text/ascii.h"

namespace kestrova::query {
namespace {

enum class TokenKind {
  kBareName,         // also keywords, which are bare names
  kBracketedName,    // [ ... ], brackets removed
  kUnclosedBracket,  // [ without ], to the end of the text
  kComma,
  kStar,
  kSemicolon,
  kPunctuation,  // any other ASCII punctuation, one character
  kEnd,
};

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string_view text;  // as written, brackets included
  std::string_view name;  // the name, for kBareName and kBracketedName
};

bool IsWhiteSpace(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' ||
         c == '\v';
}

// ASCII punctuation (and control characters) end a bare name; the
// underscore does not. Bytes of 0x80 and above (all of UTF-8's non-ASCII
// characters) belong to names.
bool EndsBareName(unsigned char c) {
  if (c >= 0x80 || c == '_') return false;
  if (c >= '0' && c <= '9') return false;
  // Setting bit 0x20 folds capitals onto small letters: 'A' (0x41) becomes 0x61. The neighbours
  // stay outside the range, as '@' becomes 0x60 and '[' becomes 0x7B.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return false;
  return true;
}

std::vector<Token> Tokenize(std::string_view sql) {
  std::vector<Token> tokens;
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char c = static_cast<unsigned char>(sql[i]);
    // White space goes first because EndsBareName is true for it too, and the last branch would
    // make it punctuation.
    if (IsWhiteSpace(c)) {
      ++i;
      continue;
    }
    Token token;
    size_t start = i;
    if (c == '[') {
      size_t close = sql.find(']', i + 1);
      // No parse rule accepts an unclosed bracket, so the fault surfaces in whichever clause meets
      // it, with the rest of the text as its token.
      if (close == std::string_view::npos) {
        token.kind = TokenKind::kUnclosedBracket;
        i = sql.size();
      } else {
        token.kind = TokenKind::kBracketedName;
        // For "[a b]" at 0, close is 4 and the name is the 3 characters from 1. "[]" gives an
        // empty name, which IsName refuses.
        token.name = sql.substr(i + 1, close - i - 1);
        i = close + 1;
      }
    } else if (!EndsBareName(c)) {
      while (i < sql.size() &&
             !IsWhiteSpace(static_cast<unsigned char>(sql[i])) &&
             !EndsBareName(static_cast<unsigned char>(sql[i]))) {
        ++i;
      }
      token.kind = TokenKind::kBareName;
      token.name = sql.substr(start, i - start);
    } else {
      token.kind = c == ','   ? TokenKind::kComma
                   : c == '*' ? TokenKind::kStar
                   : c == ';' ? TokenKind::kSemicolon
                              : TokenKind::kPunctuation;
      ++i;
    }
    token.text = sql.substr(start, i - start);
    tokens.push_back(token);
  }
  // The closing kEnd means there is a token to read even for empty text, so Peek needs no bounds
  // check.
  tokens.push_back(Token{});  // kEnd
  return tokens;
}

// Words that cannot stand as bare names.
constexpr std::array<std::string_view, 34> kReservedWords = {
    "ALL",    "AND",      "AS",          "ASC",   "BETWEEN", "BY",     "DELETE",
    "DESC",   "DISTINCT", "DISTINCTROW", "FROM",  "GROUP",   "HAVING", "IN",
    "INNER",  "INSERT",   "INTO",        "IS",    "JOIN",    "LEFT",   "LIKE",
    "NOT",    "NULL",     "ON",          "OR",    "ORDER",   "PIVOT",  "RIGHT",
    "SELECT", "SET",      "TOP",         "UNION", "UPDATE",  "WHERE",
};

// Compares whole words, so "selected" and "fromage" are free to be names.
bool IsReserved(std::string_view word) {
  for (std::string_view reserved : kReservedWords) {
    if (EqualIgnoringAsciiCase(word, reserved)) return true;
  }
  return false;
}

class Parser {
 public:
  explicit Parser(std::string_view sql) : tokens_(Tokenize(sql)) {}

  Result<SelectStatement> Parse() {
    SelectStatement statement;
    if (!IsKeyword(Peek(), "SELECT")) {
      return MakeError(ErrorNumber::kInvalidSqlStatement, Peek().text);
    }
    Advance();
    if (IsKeyword(Peek(), "DISTINCT")) {
      statement.distinct = true;
      Advance();
    } else if (IsKeyword(Peek(), "ALL") || IsKeyword(Peek(), "DISTINCTROW")) {
      // DISTINCTROW is ALL for a query over one table.
      Advance();
    }
    KESTROVA_RETURN_IF_ERROR(ParseSelectList(&statement));

    // Also catches what the select list left unread: the comma in "SELECT *, a FROM t", or the
    // equals sign in "SELECT a = 1 FROM t".
    if (!IsKeyword(Peek(), "FROM")) {
      return MakeError(ErrorNumber::kSelectReservedWord, Peek().text);
    }
    Advance();
    if (!IsName(Peek()))
      return MakeError(ErrorNumber::kSyntaxInFrom, Peek().text);
    statement.table = std::string(Advance().name);

    if (IsKeyword(Peek(), "ORDER")) {
      Advance();
      KESTROVA_RETURN_IF_ERROR(ParseOrderBy(&statement));
    } else if (!AtStatementEnd()) {
      return MakeError(ErrorNumber::kSyntaxInFrom, Peek().text);
    }

    // The next token is now a semicolon or the end, since ParseOrderBy succeeds only there. One
    // semicolon is taken; in "t;;" the second is the fault.
    if (Peek().kind == TokenKind::kSemicolon) {
      Advance();
      if (Peek().kind != TokenKind::kEnd) {
        return MakeError(ErrorNumber::kCharactersAfterEnd, Peek().text);
      }
    }
    return statement;
  }

 private:
  const Token& Peek() const { return tokens_[position_]; }
  // Stays on kEnd instead of passing it, which keeps position_ a valid index. The returned
  // reference holds because tokens_ does not change after construction.
  const Token& Advance() {
    const Token& token = tokens_[position_];
    if (token.kind != TokenKind::kEnd) ++position_;
    return token;
  }

  static bool IsKeyword(const Token& token, std::string_view keyword) {
    return token.kind == TokenKind::kBareName &&
           EqualIgnoringAsciiCase(token.name, keyword);
  }
  // Brackets lift the ban on reserved words, so [select] is a name and a bare SELECT is not.
  static bool IsName(const Token& token) {
    if (token.kind == TokenKind::kBracketedName) return !token.name.empty();
    return token.kind == TokenKind::kBareName && !IsReserved(token.name);
  }
  bool AtStatementEnd() const {
    return Peek().kind == TokenKind::kSemicolon ||
           Peek().kind == TokenKind::kEnd;
  }

  Status ParseSelectList(SelectStatement* statement) {
    if (Peek().kind == TokenKind::kStar) {
      Advance();
      statement->all_columns = true;
      return Status::Ok();
    }
    while (true) {
      if (!IsName(Peek()))
        return MakeError(ErrorNumber::kSelectReservedWord, Peek().text);
      const Token& column = Advance();
      statement->columns.emplace_back(column.name);
      if (Peek().kind == TokenKind::kComma) {
        Advance();
        continue;
      }
      // FROM is reserved, so it is no name here and a well-formed list ends below. Any other token
      // that is not a name is left for Parse to judge.
      if (IsName(Peek())) {
        // "SELECT a b FROM ...": two operands without an operator.
        std::string expression(column.text);
        expression += ' ';
        expression += Peek().text;
        return MakeError(ErrorNumber::kSyntaxInExpression, expression);
      }
      return Status::Ok();
    }
  }

  // Expects ORDER to be consumed already. Each turn of the loop needs a name first, so a trailing
  // comma fails.
  Status ParseOrderBy(SelectStatement* statement) {
    if (!IsKeyword(Peek(), "BY"))
      return MakeError(ErrorNumber::kSyntaxInOrderBy, Peek().text);
    Advance();
    while (true) {
      if (!IsName(Peek()))
        return MakeError(ErrorNumber::kSyntaxInOrderBy, Peek().text);
      OrderTerm term;
      term.column = std::string(Advance().name);
      // A term takes one direction word: in "a DESC DESC" the second is neither a comma nor the
      // statement's end, and fails below.
      if (IsKeyword(Peek(), "DESC")) {
        term.descending = true;
        Advance();
      } else if (IsKeyword(Peek(), "ASC")) {
        Advance();
      }
      statement->order_by.push_back(std::move(term));
      if (Peek().kind == TokenKind::kComma) {
        Advance();
        continue;
      }
      if (!AtStatementEnd())
        return MakeError(ErrorNumber::kSyntaxInOrderBy, Peek().text);
      return Status::Ok();
    }
  }

  std::vector<Token> tokens_;
  size_t position_ = 0;
};

}  // namespace

Result<SelectStatement> ParseSelect(std::string_view sql) {
  return Parser(sql).Parse();
}

}  // namespace kestrova::query
