// FieldValue: the value of one column in the current row, as the program
// reads it: a text, or Null. Values of other types arrive already rendered
// as text (see dao.h).

#ifndef KESTROVA_PLATFORM_DAO_FIELD_VALUE_H_
#define KESTROVA_PLATFORM_DAO_FIELD_VALUE_H_

#include <optional>
#include <ostream>
#include <string>

namespace kestrova {

class FieldValue {
 public:
  static FieldValue Null() { return FieldValue(); }
  static FieldValue Text(std::string text) {
    return FieldValue(std::move(text));
  }

  bool IsNull() const { return !text_.has_value(); }
  // UTF-8; only for a value that is not Null.
  const std::string& text() const { return *text_; }

  bool operator==(const FieldValue&) const = default;

  friend std::ostream& operator<<(std::ostream& os, const FieldValue& v) {
    return v.IsNull() ? os << "Null" : os << '"' << *v.text_ << '"';
  }

 private:
  FieldValue() = default;
  explicit FieldValue(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> text_;
};

}  // namespace kestrova

#endif  // KESTROVA_PLATFORM_DAO_FIELD_VALUE_H_
