#include "engine/query/key_dictionary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/query/key_coding.h"
#include "engine/query/testing/memory_spill_file.h"
#include "testing/test_seed.h"
#include "text/collation.h"

namespace kestrova::query {
namespace {

using jet::Value;

// A column's value in a generated row: Null, a text given as itself, a
// text given as stored bytes (one of two spellings of the same text, as a
// file may store a text compressed or not), or a number.
struct Cell {
  enum class Form { kNull, kText, kStored, kNumber } form = Form::kNull;
  std::string text;    // kText, kStored: the text; its stored bytes are
  char spelling = 0;   // the spelling and the text
  int64_t number = 0;  // kNumber
};

// Texts from a few letters that the collators fold (case, width, kana
// type), or from a wide alphabet, so that distinct texts range from a
// handful to one a row; a text repeats, or first appears late.
std::string RandomText(std::mt19937_64& gen, bool wide) {
  static const char* const kFolded[] = {"a", "A", "ａ", "あ", "ア",
                                        "ｱ", "b", " ",  "ー", "-"};
  static const char* const kWide[] = {"山", "田", "佐", "藤", "z", "Z",
                                      "ｚ", "ヴ", "ゔ", "é",  "e", "1",
                                      "１", "〇", "😀",  "ß"};
  std::string text;
  const size_t length = gen() % (wide ? 8 : 4);
  for (size_t i = 0; i < length; ++i) {
    text += wide ? kWide[gen() % std::size(kWide)]
                 : kFolded[gen() % std::size(kFolded)];
  }
  return text;
}

std::vector<Cell> RandomColumn(std::mt19937_64& gen, size_t rows) {
  const bool wide = gen() % 2 == 0;
  const bool numbers = gen() % 5 == 0;
  std::vector<Cell> pool(1 + gen() % (rows + 1));
  for (Cell& cell : pool) {
    const uint64_t draw = gen() % 10;
    if (draw == 0) {
      cell.form = Cell::Form::kNull;
    } else if (numbers) {
      cell.form = Cell::Form::kNumber;
      cell.number = static_cast<int64_t>(gen() % 50) - 25;
    } else {
      cell.form = draw % 2 == 0 ? Cell::Form::kText : Cell::Form::kStored;
      cell.text = RandomText(gen, wide);
      cell.spelling = gen() % 2 == 0 ? 'x' : 'y';
    }
  }
  std::vector<Cell> column(rows);
  for (Cell& cell : column) cell = pool[gen() % pool.size()];
  return column;
}

// The naive ranks: each row's sort key, the distinct keys sorted, a row's
// rank its key's place among them counting from 1, Null 0.
std::vector<uint32_t> NaiveRanks(const std::vector<Cell>& column,
                                 const Collator& collator) {
  std::vector<std::optional<std::string>> keys;
  for (const Cell& cell : column) {
    switch (cell.form) {
      case Cell::Form::kNull:
        keys.push_back(std::nullopt);
        break;
      case Cell::Form::kNumber: {
        std::string bytes;
        AppendKeyBytes(Value::Integer(Value::Kind::kInteger, cell.number),
                       &bytes);
        keys.push_back(bytes);
        break;
      }
      default:
        keys.push_back(collator.SortKey(cell.text));
    }
  }
  std::vector<std::string> sorted;
  for (const auto& key : keys)
    if (key) sorted.push_back(*key);
  std::sort(sorted.begin(), sorted.end());
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  std::vector<uint32_t> ranks;
  for (const auto& key : keys) {
    ranks.push_back(
        key ? static_cast<uint32_t>(
                  std::lower_bound(sorted.begin(), sorted.end(), *key) -
                  sorted.begin() + 1)
            : 0);
  }
  return ranks;
}

struct Interned {
  std::vector<uint32_t> ranks;
  uint32_t rank_count = 0;
  size_t runs = 0;
  std::vector<Value> values;  // kept, by id
  std::vector<uint32_t> ids;  // by row, before ranking
};

Result<Interned> InternAndRank(const std::vector<Cell>& column,
                               const Collator& collator, size_t run_bytes,
                               bool keep_values) {
  SpillWriter spill(
      [] { return Result<std::unique_ptr<SpillFile>>(MemorySpillFile()); });
  const KeyDictionary::Decoder decode = [](std::string_view stored,
                                           Value* value) {
    *value = Value::Text(std::string(stored.substr(1)));
    return Status::Ok();
  };
  KeyDictionary dictionary(collator, decode, &spill, run_bytes);
  Interned out;
  for (const Cell& cell : column) {
    switch (cell.form) {
      case Cell::Form::kNull:
        out.ids.push_back(out.ids.size() % 2 == 0
                              ? dictionary.Intern(Value::Null())
                              : dictionary.InternStored({}));
        break;
      case Cell::Form::kText:
        out.ids.push_back(dictionary.Intern(Value::Text(cell.text)));
        break;
      case Cell::Form::kStored: {
        const std::string stored = cell.spelling + cell.text;
        out.ids.push_back(dictionary.InternStored(stored));
        break;
      }
      case Cell::Form::kNumber:
        out.ids.push_back(dictionary.Intern(
            Value::Integer(Value::Kind::kInteger, cell.number)));
        break;
    }
    if (dictionary.run_full()) KESTROVA_RETURN_IF_ERROR(dictionary.CloseRun());
  }
  out.runs = dictionary.run_count();
  KESTROVA_RETURN_IF_ERROR(
      dictionary.Rank(keep_values ? &out.values : nullptr));
  out.ranks = out.ids;
  KESTROVA_RETURN_IF_ERROR(
      dictionary.RankIds(out.ranks.data(), 1, out.ranks.size()));
  out.rank_count = dictionary.rank_count();
  return out;
}

// Over many generated columns, in runs of a few bytes to the whole column,
// every row's rank and the number of ranks are the naive ones; a column of
// one run keeps the value of each id, one of several keeps none.
TEST(KeyDictionaryTest, RanksInRunsMatchOneSortOfEveryKey) {
  const test_support::TestSeed seed;
  std::mt19937_64 gen(seed.value());
  std::vector<std::unique_ptr<Collator>> collators;
  for (int order : {kSortOrderJapanese, kSortOrderGeneral}) {
    Result<std::unique_ptr<Collator>> collator = Collator::ForSortOrder(order);
    ASSERT_TRUE(collator.ok());
    collators.push_back(std::move(*collator));
  }
  size_t spilled = 0, whole = 0;
  for (int t = 0; t < 200; ++t) {
    const size_t rows = gen() % 250;
    const std::vector<Cell> column = RandomColumn(gen, rows);
    const Collator& collator = *collators[t % 2];
    const std::vector<uint32_t> expected = NaiveRanks(column, collator);
    const uint32_t expected_count =
        1 + (expected.empty()
                 ? 0
                 : *std::max_element(expected.begin(), expected.end()));
    for (size_t run_bytes : {size_t{1}, static_cast<size_t>(1 + gen() % 2000),
                             kDefaultDictionaryRunBytes}) {
      SCOPED_TRACE("column " + std::to_string(t) + " of " +
                   std::to_string(rows) + " rows, runs of " +
                   std::to_string(run_bytes) + " bytes");
      Result<Interned> got = InternAndRank(column, collator, run_bytes, true);
      ASSERT_TRUE(got.ok()) << got.error().ToString();
      ASSERT_EQ(got->ranks, expected);
      EXPECT_EQ(got->rank_count, expected_count);
      if (got->runs > 1) {
        ++spilled;
        EXPECT_TRUE(got->values.empty());
      } else {
        ++whole;
        bool numbers = false;
        for (const Cell& cell : column)
          numbers = numbers || cell.form == Cell::Form::kNumber;
        if (numbers) continue;
        ASSERT_FALSE(got->values.empty());
        for (size_t r = 0; r < rows; ++r) {
          const Value& kept = got->values[got->ids[r]];
          if (column[r].form == Cell::Form::kNull) {
            EXPECT_TRUE(kept.is_null());
          } else {
            EXPECT_EQ(kept, Value::Text(column[r].text));
          }
        }
      }
    }
  }
  EXPECT_GT(spilled, 50u);
  EXPECT_GT(whole, 50u);
}

}  // namespace
}  // namespace kestrova::query
