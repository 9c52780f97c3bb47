// The address tables the benchmarks run on: ID_TABLE with the program's
// three text columns and two more (a Long and a Memo), filled with rows
// drawn from a fixed seed, so that every run of every machine measures the
// same file.
//
// The rows look like a real office list: about 200 groups, spelled with
// the case and width variants people type (営業部1課, Sales, SALES, ｓａｌｅｓ,
// ｴｲｷﾞｮｳ, エイギョウ), kanji and kana names that repeat within a group,
// ASCII addresses, and a sprinkling of Nulls and empty strings in each
// text column.

#ifndef KESTROVA_BENCH_ADDRESS_ROWS_H_
#define KESTROVA_BENCH_ADDRESS_ROWS_H_

#include <cstdint>

#include "tools/mdbwrite/mdb_writer.h"

namespace kestrova::bench {

// Row `index` of the table.
fixture::Row AddressRow(int64_t index);

// A database holding ID_TABLE with `rows` rows, Jet4 or Jet3 in code page
// 932, with the Japanese sort order.
fixture::DatabaseModel AddressModel(int64_t rows, bool jet3);

}  // namespace kestrova::bench

#endif  // KESTROVA_BENCH_ADDRESS_ROWS_H_
