// The address tables the benchmarks run on: ID_TABLE with the program's
// three text columns and two more (a Long and a Memo), filled with rows
// drawn from a seed, so that every run of every machine measures the same
// file.
//
// Three shapes:
// - kBench, the benchmark's own: an office list of about 200 groups,
//   spelled with the case and width variants people type (営業部1課,
//   Sales, SALES, ｓａｌｅｓ, ｴｲｷﾞｮｳ, エイギョウ), kanji and kana names that
//   repeat within a group, ASCII addresses, and a sprinkling of Nulls and
//   empty strings in each text column. Few distinct values, so it shows
//   the cost per row rather than per value.
// - kReal, a real list: about 30 groups and a different 氏名 on every row
//   (family name and given name, kanji or kana, a number only past ten
//   million rows), with addresses made from the name's reading.
// - kDistinct: groups and names all distinct, the worst case for anything
//   kept per distinct value.

#ifndef KESTROVA_BENCH_ADDRESS_ROWS_H_
#define KESTROVA_BENCH_ADDRESS_ROWS_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "fixture/mdb_writer.h"

namespace kestrova::bench {

enum class Shape { kBench, kReal, kDistinct };

// "bench", "real", "distinct"; nullopt for any other name.
std::optional<Shape> ShapeNamed(std::string_view name);

// The seed every run uses unless told otherwise.
inline constexpr uint64_t kDefaultSeed = 0x4b657374726f7661ULL;  // "Kestrova"

// Row `index` of the table.
fixture::Row AddressRow(int64_t index, Shape shape = Shape::kBench,
                        uint64_t seed = kDefaultSeed);

// A database holding ID_TABLE with `rows` rows, Jet4 or Jet3 in code page
// 932, with the Japanese sort order: the rows from index `first` on.
fixture::DatabaseModel AddressModel(int64_t rows, bool jet3,
                                    Shape shape = Shape::kBench,
                                    uint64_t seed = kDefaultSeed,
                                    int64_t first = 0);

}  // namespace kestrova::bench

#endif  // KESTROVA_BENCH_ADDRESS_ROWS_H_
