/*
 * Checks ParseSelect from both sides: statements it must accept, compared by their parsed fields,
 * and texts it must refuse, compared by error number and message. Accepted statements go through
 * Parsed, which reports a failed parse and still hands back a statement; the refusal tests call
 * ParseSelect directly. The larger tests loop over a table of cases and attach the SQL to each
 * failure, so that the case at fault can be told.
 */
#include "engine/query/sql_parser.h"

#include <gtest/gtest.h>

#include "testing/japanese_text.h"

namespace kestrova::query {
namespace {

// After a failed parse the caller gets an empty statement, so its later checks still run. The
// error is read only on failure, because EXPECT_TRUE evaluates what is streamed to it only then.
SelectStatement Parsed(std::string_view sql) {
  Result<SelectStatement> statement = ParseSelect(sql);
  EXPECT_TRUE(statement.ok()) << sql << ": " << statement.error().ToString();
  return statement.ok() ? statement.value() : SelectStatement{};
}

// The names stand without brackets, so this covers non-ASCII bytes and the underscore as parts of
// bare names. The order term has no direction word and must come out ascending.
TEST(SqlParserTest, ParsesTheGroupQuery) {
  SelectStatement s =
      Parsed("SELECT DISTINCT グループ FROM ID_TABLE ORDER BY グループ");
  EXPECT_TRUE(s.distinct);
  EXPECT_FALSE(s.all_columns);
  EXPECT_EQ(s.columns, std::vector<std::string>{"グループ"});
  EXPECT_EQ(s.table, "ID_TABLE");
  EXPECT_EQ(s.order_by, (std::vector<OrderTerm>{{"グループ", false}}));
}

TEST(SqlParserTest, ParsesTheMemberQuery) {
  SelectStatement s = Parsed("SELECT * FROM ID_TABLE ORDER BY グループ,氏名");
  EXPECT_FALSE(s.distinct);
  EXPECT_TRUE(s.all_columns);
  EXPECT_TRUE(s.columns.empty());
  EXPECT_EQ(s.table, "ID_TABLE");
  EXPECT_EQ(s.order_by,
            (std::vector<OrderTerm>{{"グループ", false}, {"氏名", false}}));
}

// One expected value serves all spellings. The defaulted operator== compares every field, so a
// stray bracket, a lost DESC or a wrong column order would show.
TEST(SqlParserTest, SpellingsOfTheSameStatement) {
  SelectStatement expected;
  expected.distinct = true;
  expected.columns = {"a b", "氏名"};
  expected.table = "My Table";
  // A missing direction and an explicit asc both give false, so [a b] matches either way.
  expected.order_by = {{"氏名", true}, {"a b", false}};
  const char* spellings[] = {
      "SELECT DISTINCT [a b], 氏名 FROM [My Table] ORDER BY 氏名 DESC, [a b]",
      "select distinct [a b],氏名 from [My Table] order by 氏名 desc,[a b] asc",
      "SeLeCt DiStInCt [a b] ,\t氏名\r\nFROM [My Table]\nORDER  BY [氏名] Desc "
      ", [a b];",
      "  SELECT DISTINCT [a b], [氏名] FROM [My Table] ORDER BY 氏名 DESC, [a "
      "b] ;  \r\n",
  };
  for (const char* sql : spellings) EXPECT_EQ(Parsed(sql), expected) << sql;
}

// Reserved words become names inside brackets, and words that merely begin with one need none. The
// semicolon in [t;1] does not end the statement, because Tokenize takes everything up to the
// closing bracket. DISTINCT*FROM needs no spaces, as the star is a token by itself.
TEST(SqlParserTest, NamesAndOptionalParts) {
  struct {
    const char* sql;
    std::vector<std::string> columns;
    std::string table;
    bool distinct;
  } cases[] = {
      {"SELECT ALL a FROM t", {"a"}, "t", false},
      {"SELECT DISTINCTROW a FROM t", {"a"}, "t", false},
      {"SELECT [select], [from] FROM [order]",
       {"select", "from"},
       "order",
       false},
      {"SELECT 住所1,電話_2 FROM 名簿", {"住所1", "電話_2"}, "名簿", false},
      {"SELECT [a-b.c!] FROM [t;1]", {"a-b.c!"}, "t;1", false},
      {"SELECT selected FROM fromage", {"selected"}, "fromage", false},
      {"SELECT DISTINCT*FROM t", {}, "t", true},
  };
  for (const auto& c : cases) {
    SelectStatement s = Parsed(c.sql);
    EXPECT_EQ(s.columns, c.columns) << c.sql;
    EXPECT_EQ(s.table, c.table) << c.sql;
    EXPECT_EQ(s.distinct, c.distinct) << c.sql;
  }
}

// The number depends on the clause that meets the fault: an unclosed bracket gives
// kSelectReservedWord in the select list, kSyntaxInFrom after FROM and kSyntaxInOrderBy after BY.
TEST(SqlParserTest, MalformedSqlGivesJetsErrorNumber) {
  struct {
    const char* sql;
    ErrorNumber number;
  } cases[] = {
      {"", ErrorNumber::kInvalidSqlStatement},
      {"   ", ErrorNumber::kInvalidSqlStatement},
      {"SELEC * FROM t", ErrorNumber::kInvalidSqlStatement},
      {"UPDATE t SET a = 1", ErrorNumber::kInvalidSqlStatement},
      {"[SELECT] * FROM t", ErrorNumber::kInvalidSqlStatement},
      {"SELECT", ErrorNumber::kSelectReservedWord},
      {"SELECT * t", ErrorNumber::kSelectReservedWord},
      {"SELECT FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT a, FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT a,,b FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT , a FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT [] FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT [a FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT a = 1 FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT *, a FROM t", ErrorNumber::kSelectReservedWord},
      {"SELECT a", ErrorNumber::kSelectReservedWord},
      {"SELECT a b FROM t", ErrorNumber::kSyntaxInExpression},
      {"SELECT a [b] FROM t", ErrorNumber::kSyntaxInExpression},
      {"SELECT * FROM", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM ;", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM ORDER BY a", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM []", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM [t", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM t u", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM t, u", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM t WHERE a = 1", ErrorNumber::kSyntaxInFrom},
      {"SELECT * FROM t ORDER a", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY a,", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY a b", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY a DESC DESC", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY DESC", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY [a", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t ORDER BY a)", ErrorNumber::kSyntaxInOrderBy},
      {"SELECT * FROM t; x", ErrorNumber::kCharactersAfterEnd},
      {"SELECT * FROM t;;", ErrorNumber::kCharactersAfterEnd},
      {"SELECT * FROM t ORDER BY a; SELECT * FROM t",
       ErrorNumber::kCharactersAfterEnd},
  };
  for (const auto& c : cases) {
    Result<SelectStatement> s = ParseSelect(c.sql);
    // ASSERT ends the test at the first text that parses, since there would be no error to read
    // below.
    ASSERT_FALSE(s.ok()) << "'" << c.sql << "' parsed";
    EXPECT_EQ(s.error().number(), static_cast<int>(c.number))
        << "'" << c.sql << "': " << s.error().ToString();
    test_support::ExpectJapanese(s.error().description());
  }
}

TEST(SqlParserTest, ErrorsNameWhatWasFound) {
  Result<SelectStatement> s = ParseSelect("SELECT a b FROM t");
  ASSERT_FALSE(s.ok());
  // The quotes are part of the search, so the message must hold both names, joined by one space,
  // with nothing else between the quotes.
  EXPECT_NE(s.error().description().find("'a b'"), std::string::npos)
      << s.error().description();
  s = ParseSelect("SELECT * FROM t WHERE a = 1");
  ASSERT_FALSE(s.ok());
  // The message quotes just the word where parsing stopped, not the rest of the clause.
  EXPECT_NE(s.error().description().find("'WHERE'"), std::string::npos)
      << s.error().description();
}

}  // namespace
}  // namespace kestrova::query
