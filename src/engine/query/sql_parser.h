// The SQL the engine runs: a single-table SELECT.
//
//   statement  := SELECT [ALL | DISTINCT | DISTINCTROW] select_list
//                 FROM name [ORDER BY order_term {, order_term}] [;]
//   select_list:= * | name {, name}
//   order_term := name [ASC | DESC]
//   name       := bare_name | [ any characters but ] ]
//
// Keywords are matched in any letter case. A bare name is a run of
// characters that are neither white space (space, tab, CR, LF, FF, VT)
// nor ASCII punctuation other than the underscore, so Japanese names
// (グループ, 氏名) need no brackets; a bare name that is a reserved word
// (SELECT, FROM, WHERE, ...) must be bracketed. White space is optional
// around commas ("ORDER BY グループ,氏名").
//
// Malformed SQL fails with the number Jet gives the fault:
//   3129  the text does not start with SELECT (or is empty)
//   3141  a fault in the select list, or FROM missing
//   3075  two names in a row in the select list (a missing operator)
//   3131  a fault in the FROM clause, or a clause this engine does not
//         run (WHERE, GROUP BY, joins, ...) after the table name
//   3138  a fault in the ORDER BY clause
//   3142  anything but white space after the closing semicolon
// Names are not checked here: unknown tables and columns are found when
// the statement runs (3078, 3061).

#ifndef KESTROVA_ENGINE_QUERY_SQL_PARSER_H_
#define KESTROVA_ENGINE_QUERY_SQL_PARSER_H_

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

namespace kestrova::query {

struct OrderTerm {
  std::string column;  // UTF-8, as written (brackets removed)
  bool descending = false;
  bool operator==(const OrderTerm&) const = default;
};

struct SelectStatement {
  bool distinct = false;
  bool all_columns = false;          // SELECT *
  std::vector<std::string> columns;  // the select list, unless all_columns
  std::string table;
  std::vector<OrderTerm> order_by;
  bool operator==(const SelectStatement&) const = default;
};

Result<SelectStatement> ParseSelect(std::string_view sql);

}  // namespace kestrova::query

#endif  // KESTROVA_ENGINE_QUERY_SQL_PARSER_H_
