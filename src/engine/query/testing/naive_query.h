// The reference the query layer is compared with, as plain as it can be:
// every row read by a plain scan, each key value given the collator's sort
// key (Null before every value), std::stable_sort for ORDER BY (ties keep
// table order), and DISTINCT folded by equal keys into the first row in
// table order. It keeps every row and every key in memory.

#ifndef KESTROVA_ENGINE_QUERY_TESTING_NAIVE_QUERY_H_
#define KESTROVA_ENGINE_QUERY_TESTING_NAIVE_QUERY_H_

#include <algorithm>
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "engine/jet/table.h"
#include "engine/query/key_coding.h"
#include "engine/query/sql_parser.h"
#include "text/collation.h"

namespace kestrova::query::test {

using Rows = std::vector<std::vector<jet::Value>>;

// Every row of `table`, by a plain scan.
inline Result<Rows> ScanAll(jet::Table& table) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<jet::RowCursor> cursor,
                            table.Scan());
  Rows rows;
  while (true) {
    KESTROVA_ASSIGN_OR_RETURN(bool more, cursor->Next());
    if (!more) return rows;
    rows.push_back(cursor->values());
    rows.back().resize(table.columns().size());
  }
}

// The sort key of a value: a text's collation key, any other value's
// order-preserving bytes, behind a byte that puts Null first.
inline std::string NaiveKey(const jet::Value& value, const Collator& collator) {
  if (value.is_null()) return std::string();
  std::string key(1, '\x01');
  if (value.kind == jet::Value::Kind::kText) {
    key += collator.SortKey(value.text);
  } else {
    AppendKeyBytes(value, &key);
  }
  return key;
}

// The selected columns of the rows `statement` gives over `columns` and
// `rows`, in its order; column names are matched ignoring letter case.
// Fails as the engine does for an unknown column (3061) or an ORDER BY
// column that DISTINCT does not select (3093).
inline Result<Rows> NaiveQuery(const SelectStatement& statement,
                               const std::vector<jet::Column>& columns,
                               const Rows& rows, const Collator& collator) {
  auto find = [&](const std::string& name) -> Result<size_t> {
    for (size_t i = 0; i < columns.size(); ++i) {
      if (NamesMatch(columns[i].name, name)) return i;
    }
    return MakeError(ErrorNumber::kTooFewParameters, name);
  };
  std::vector<size_t> selected;
  if (statement.all_columns) {
    for (size_t i = 0; i < columns.size(); ++i) selected.push_back(i);
  } else {
    for (const std::string& name : statement.columns) {
      KESTROVA_ASSIGN_OR_RETURN(size_t i, find(name));
      selected.push_back(i);
    }
  }
  struct Term {
    size_t column;
    bool descending;
  };
  std::vector<Term> terms;
  for (const OrderTerm& term : statement.order_by) {
    KESTROVA_ASSIGN_OR_RETURN(size_t i, find(term.column));
    if (statement.distinct &&
        std::find(selected.begin(), selected.end(), i) == selected.end()) {
      return MakeError(ErrorNumber::kOrderByConflictsWithDistinct, term.column);
    }
    terms.push_back({i, term.descending});
  }
  if (statement.distinct) {
    for (size_t i : selected) terms.push_back({i, false});
  }
  // (Each text's key is made once: the collator is slow under the
  // sanitizers, and the keys are the same.)
  std::map<std::string, std::string> made;
  std::vector<std::vector<std::string>> keys(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) {
    for (const Term& term : terms) {
      const jet::Value& value = rows[r][term.column];
      if (value.kind != jet::Value::Kind::kText) {
        keys[r].push_back(NaiveKey(value, collator));
        continue;
      }
      auto [at, fresh] = made.try_emplace(value.text);
      if (fresh) at->second = NaiveKey(value, collator);
      keys[r].push_back(at->second);
    }
  }
  std::vector<size_t> order(rows.size());
  for (size_t r = 0; r < rows.size(); ++r) order[r] = r;
  if (!terms.empty()) {
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
      for (size_t t = 0; t < terms.size(); ++t) {
        if (keys[a][t] != keys[b][t]) {
          return terms[t].descending ? keys[a][t] > keys[b][t]
                                     : keys[a][t] < keys[b][t];
        }
      }
      return false;
    });
  }
  Rows out;
  for (size_t i = 0; i < order.size(); ++i) {
    if (statement.distinct && i > 0 && keys[order[i]] == keys[order[i - 1]])
      continue;
    std::vector<jet::Value> row;
    for (size_t c : selected) row.push_back(rows[order[i]][c]);
    out.push_back(std::move(row));
  }
  return out;
}

}  // namespace kestrova::query::test

#endif  // KESTROVA_ENGINE_QUERY_TESTING_NAIVE_QUERY_H_
