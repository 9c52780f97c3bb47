// The DAO-shaped surface of the database engine: all that the address
// database sees of it.
//
//   DBEngine  -> OpenDatabase(path)        -> Database
//   Database  -> OpenRecordset(sql)        -> Recordset
//   Recordset -> Eof, Fields, MoveNext, Close
//   Fields    -> Item(position) / Item(name) -> Field
//   Field     -> Value                      -> Variant
//
// A Recordset stands on its first row when it opens, or has Eof() true
// when there is none. Fields and Field are light handles on the recordset:
// Field::Value() reads the column of the recordset's current row at the
// moment it is called. Field::View() reads the same value without copying
// it out of the recordset: the view holds until the cursor moves or the
// same column is viewed again, which suits a reader that writes each
// value out as soon as it has it.
//
// Every failure is an Error with Jet's number (see base/error.h).
//
// Database and Recordset are interfaces, so that a test can stand a fake
// engine behind the same surface; DBEngine opens real Jet files.

#ifndef KESTROVA_ENGINE_DAO_DAO_H_
#define KESTROVA_ENGINE_DAO_DAO_H_

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

#include "base/error.h"
#include "engine/dao/variant.h"
#include "engine/jet/jet_file.h"

namespace kestrova::dao {

class Recordset;

class Field {
 public:
  Field(const Recordset* recordset, int16_t position)
      : recordset_(recordset), position_(position) {}
  std::string_view Name() const;
  // The column's value in the recordset's current row.
  Result<Variant> Value() const;
  // The same value, viewed in place (see above).
  Result<VariantView> View() const;

 private:
  const Recordset* recordset_;
  int16_t position_;
};

class Fields {
 public:
  explicit Fields(const Recordset* recordset) : recordset_(recordset) {}
  int16_t Count() const;
  // By position from 0; 3265 when out of range.
  Result<Field> Item(int16_t position) const;
  // By column name, letter case ignored as Jet ignores it; 3265 when the
  // recordset has no such column.
  Result<Field> Item(std::string_view name) const;

 private:
  const Recordset* recordset_;
};

class Recordset {
 public:
  virtual ~Recordset() = default;

  // True once the cursor has passed the last row. (DAO calls it EOF, which
  // is a macro of <cstdio>.)
  virtual bool Eof() const = 0;
  // Moves to the next row, or past the last.
  virtual Status MoveNext() = 0;
  // Releases the recordset; later calls see Eof() true.
  virtual void Close() = 0;

  dao::Fields Fields() const { return dao::Fields(this); }

  // What Fields and Field are built on.
  virtual int16_t ColumnCount() const = 0;
  virtual std::string_view ColumnName(int16_t position) const = 0;
  virtual Result<Variant> ColumnValue(int16_t position) const = 0;
  // ColumnValue() seen in place, valid until the cursor moves or the same
  // position is viewed again. By default it keeps a copy of ColumnValue()
  // per position; a recordset that holds its values overrides it.
  virtual Result<VariantView> ColumnView(int16_t position) const;

 private:
  mutable std::deque<Variant> viewed_;  // by position, for ColumnView()
};

class Database {
 public:
  virtual ~Database() = default;
  // Runs a SELECT. Fails with 3078 for a missing table, 3061 for a
  // missing column, a syntax error number for malformed SQL.
  virtual Result<std::unique_ptr<Recordset>> OpenRecordset(
      std::string_view sql) = 0;
};

class DBEngine {
 public:
  DBEngine() = default;
  // An engine that opens files as `options` say (a test's own files).
  explicit DBEngine(jet::OpenOptions options) : options_(std::move(options)) {}

  // Opens a Jet database file for shared reading.
  Result<std::unique_ptr<Database>> OpenDatabase(const std::string& path);

 private:
  jet::OpenOptions options_;
};

}  // namespace kestrova::dao

#endif  // KESTROVA_ENGINE_DAO_DAO_H_
