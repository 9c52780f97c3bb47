// The one error model of the program.
//
// An Error carries a number and a description. The database engine uses
// the numbers Jet gives its errors (3024 file not found, 3343 unrecognized
// database format, ...); the file system uses the numbers a Windows user
// knows for file errors (53 file not found, 61 disk full, ...). Every number
// and its text stand in one table, error.cc; a failure is made with
// MakeError(number, detail), where the optional detail names the object
// (a file, a table, a column) and is appended to the table's text.
//
// Status is the outcome of an operation that gives nothing back;
// Result<T> is a value or an Error. Neither throws.

#ifndef KESTROVA_PLATFORM_ERROR_H_
#define KESTROVA_PLATFORM_ERROR_H_

#include <cassert>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace kestrova {

enum class ErrorNumber : int {
  // File system (the familiar file-error numbers).
  kFileNotFound = 53,
  kDeviceIo = 57,
  kDiskFull = 61,
  kPermissionDenied = 70,
  kPathFileAccess = 75,

  // Database engine (Jet's numbers).
  kReserved = 3000,  // an engine fault that has no better number
  kNoCurrentRecord =
      3021,  // a field read before the first or past the last row
  kDatabaseFileNotFound = 3024,
  kInvalidPassword = 3031,
  kDiskOrNetwork = 3043,
  kInvalidPath = 3044,
  kFileInUse = 3045,
  kDatabaseDamaged = 3049,
  kExclusiveOrNoPermission = 3051,
  kTooFewParameters = 3061,  // an unknown column name in SQL
  kSyntaxInExpression = 3075,
  kInputTableNotFound = 3078,
  kOrderByConflictsWithDistinct =
      3093,  // ORDER BY names a column DISTINCT does not select
  kSyntaxInUnion = 3129,
  kSyntaxInFrom = 3131,
  kSyntaxInOrderBy = 3138,
  kSelectReservedWord =
      3141,  // SELECT has a reserved word, bad name or punctuation
  kCharactersAfterEnd = 3142,  // characters found after the end of the SQL
  kDataChanged = 3197,         // another program changed the rows being read
  kItemNotFound = 3265,        // Fields.Item with a name that is not there
  kUnrecognizedFormat = 3343,
};

class Error {
 public:
  Error(int number, std::string description)
      : number_(number), description_(std::move(description)) {}

  int number() const { return number_; }
  // UTF-8 Japanese text, ready to show.
  const std::string& description() const { return description_; }
  // "number: description", for logs and test failures.
  std::string ToString() const;

  bool operator==(const Error&) const = default;

 private:
  int number_;
  std::string description_;
};

// 3000 for a broken invariant of our own, with `detail` (what broke): a
// fault of this program is never reported as a damaged file. A debug
// build stops at it; release builds report it.
Error InternalError(std::string_view detail);

// The table's text for a number, or an empty string for an unknown number.
std::string_view ErrorText(ErrorNumber number);

// An Error with the table's text for `number`; a non-empty `detail` is
// added after it, as " (detail)".
Error MakeError(ErrorNumber number, std::string_view detail = {});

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

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit by design
  Result(Status status) : v_(status.error()) {   // NOLINT: must be a failure
    assert(!status.ok());
  }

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

#endif  // KESTROVA_PLATFORM_ERROR_H_
