// The one error model of the program.
//
// An Error carries a number and a description. The database engine uses
// the numbers Jet gives its errors (3024 file not found, 3343 unrecognized
// database format, ...); the file system uses the numbers a Windows user
// knows for file errors (53 file not found, 61 disk full, ...). The texts
// of every number stand in one file, error.cc, in one switch, beside the
// one sentence of a folder that cannot be written. An Error is made only
// by the functions below: MakeError(number, name, reason) puts the name of
// the object (a file, a table, a column) inside the sentence where Jet's
// own message puts it, and the optional reason, a Japanese sentence
// written where the failure is found, says what was wrong. A failure that
// needs a sentence of its own, naming several objects, keeps its sentences
// in a table of the layer that knows it (the engine's read failures and
// linked tables: engine/jet/read_failure.cc, link_failure.cc), made into
// an Error by SentenceError. The user reads the description, so it is
// Japanese throughout.
//
// Status is the outcome of an operation that gives nothing back;
// Result<T> is a value or an Error. Neither throws.

#ifndef KESTROVA_BASE_ERROR_H_
#define KESTROVA_BASE_ERROR_H_

#include <cassert>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kestrova {

enum class ErrorNumber : int {
  // The familiar run-time numbers: memory, then the file system.
  kOutOfMemory = 7,
  kFileNotFound = 53,
  kDeviceIo = 57,
  kDiskFull = 61,
  kPermissionDenied = 70,
  kPathFileAccess = 75,

  // Database engine (Jet's numbers).
  // A fault of the program itself (a broken invariant) or of a platform
  // call that has no better number.
  kInternalFault = 3000,
  // A field read before the first or past the last row.
  kNoCurrentRecord = 3021,
  kDatabaseFileNotFound = 3024,
  // The disk of the temporary folder is full (a query's spill file).
  kNotEnoughDiskSpace = 3026,
  kInvalidPassword = 3031,
  // A query's spill file cannot be made, written or read.
  kSystemResourceExceeded = 3035,
  kDiskOrNetwork = 3043,
  kInvalidPath = 3044,
  kFileInUse = 3045,
  kDatabaseDamaged = 3049,
  kExclusiveOrNoPermission = 3051,
  kTooFewParameters = 3061,  // an unknown column name in SQL
  kSyntaxInExpression = 3075,
  kInputTableNotFound = 3078,
  // ORDER BY names a column DISTINCT does not select.
  kOrderByConflictsWithDistinct = 3093,
  // The text is not a statement the engine knows (it wants SELECT).
  kInvalidSqlStatement = 3129,
  kSyntaxInFrom = 3131,
  kSyntaxInOrderBy = 3138,
  // SELECT has a reserved word, bad name or punctuation.
  kSelectReservedWord = 3141,
  kCharactersAfterEnd = 3142,  // characters found after the end of the SQL
  // A table linked to an ODBC source, or through a driver we lack.
  kOdbcConnectFailed = 3151,
  kInstallableIsamNotFound = 3170,
  kDataChanged = 3197,   // another program changed the rows being read
  kItemNotFound = 3265,  // Fields.Item with a name that is not there
  kUnrecognizedFormat = 3343,
};

class Error {
 public:
  int number() const { return number_; }
  // UTF-8 Japanese text, ready to show.
  const std::string& description() const { return description_; }
  // The sentence after the table's text ("" for none): what was wrong,
  // without the object's name.
  const std::string& reason() const { return reason_; }
  // "number: description", for logs and test failures.
  std::string ToString() const;

  // The same failure told of the object `name`, for an error made where
  // the name was not known (a damaged page found deep in the reader gets
  // the database's name where the database was opened). The reason stays.
  Error Named(std::string_view name) const;

  bool operator==(const Error&) const = default;

 private:
  // Only the table's functions make an Error, so that every text is one of
  // the table's.
  Error(int number, std::string description, std::string reason = {})
      : number_(number),
        description_(std::move(description)),
        reason_(std::move(reason)) {}
  friend Error FolderNotWritable(std::string_view folder);
  friend Error MakeError(ErrorNumber number, std::string_view name,
                         std::string_view reason);
  friend Error SentenceError(ErrorNumber number, std::string_view sentence,
                             std::initializer_list<std::string_view> names,
                             std::string_view tail, std::string_view reason);

  int number_;
  std::string description_;
  std::string reason_;  // the sentence after the table's text, if any
};

// 3000 for a broken invariant of our own, with `reason` (a Japanese
// sentence on what broke): a fault of this program is never reported as a
// damaged file. A debug build stops at it; release builds report it.
Error InternalError(std::string_view reason);

// 75 for a folder in which no file can be made (read only for the user,
// or on a drive that cannot be written): the folder is what to fix, not
// the file that could not be made in it.
Error FolderNotWritable(std::string_view folder);

// The text for `number` that names no object, or an empty string for a
// number that is not an ErrorNumber.
std::string_view ErrorText(ErrorNumber number);

// The text for `number` with '|' where the object's name goes, or an
// empty string when the sentence names nothing.
std::string_view NamedErrorText(ErrorNumber number);

// An Error with the text for `number`. A non-empty `name` goes in place of
// the '|' of the named text (or, for a text that names nothing, after the
// text in full-width parentheses); a non-empty `reason` (a Japanese
// sentence) follows the text.
Error MakeError(ErrorNumber number, std::string_view name = {},
                std::string_view reason = {});

// An Error of `number` whose description is a layer's own `sentence`,
// with each '|' replaced by the next of `names`, then `tail`; `reason` is
// the error's reason. The sentence comes from that layer's table of them
// (see the top of this file), Japanese as every text of the table here.
Error SentenceError(ErrorNumber number, std::string_view sentence,
                    std::initializer_list<std::string_view> names,
                    std::string_view tail = {}, std::string_view reason = {});

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(Error error)
      : error_(std::move(error)) {}  // NOLINT: implicit by design

  static Status Ok() { return Status(); }

  bool ok() const { return !error_.has_value(); }
  const Error& error() const {
    assert(error_.has_value());
    return *error_;
  }
  std::string ToString() const { return ok() ? "OK" : error_->ToString(); }

 private:
  std::optional<Error> error_;
};

// The error of a Result made from a successful Status.
Error OkStatusError();

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit by design
  // A Status that is a success holds no error and no value, so it makes
  // the internal fault 3000: a caller's slip is reported, not undefined.
  Result(Status status)  // NOLINT: implicit by design
      : v_(status.ok() ? OkStatusError() : status.error()) {}

  bool ok() const { return std::holds_alternative<T>(v_); }
  const Error& error() const { return std::get<Error>(v_); }
  Status status() const { return ok() ? Status() : Status(error()); }

  T& value() & { return std::get<T>(v_); }
  const T& value() const& { return std::get<T>(v_); }
  T&& value() && { return std::get<T>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace kestrova

// Early return of a failure, for code that returns Status or Result<T>.
#define KESTROVA_RETURN_IF_ERROR(expr)                           \
  do {                                                           \
    ::kestrova::Status kestrova_status_ = (expr);                \
    if (!kestrova_status_.ok()) return kestrova_status_.error(); \
  } while (0)

#define KESTROVA_CONCAT_INNER_(a, b) a##b
#define KESTROVA_CONCAT_(a, b) KESTROVA_CONCAT_INNER_(a, b)

// KESTROVA_ASSIGN_OR_RETURN(auto x, ComputeResult()): binds the value or
// returns the error.
#define KESTROVA_ASSIGN_OR_RETURN(lhs, expr) \
  KESTROVA_ASSIGN_OR_RETURN_IMPL_(           \
      KESTROVA_CONCAT_(kestrova_result_, __LINE__), lhs, expr)
#define KESTROVA_ASSIGN_OR_RETURN_IMPL_(tmp, lhs, expr) \
  auto tmp = (expr);                                    \
  if (!tmp.ok()) return tmp.error();                    \
  lhs = std::move(tmp).value()

#endif  // KESTROVA_BASE_ERROR_H_
