// FieldValue: the value of one column in the current row, as the program
// reads it: a text, or Null. Values of other types arrive already rendered
// as text (see engine/dao/value_text.h).
//
// FieldValueView: the same value seen where the recordset keeps it, for a
// reader that only looks at it before the cursor moves on: no copy of the
// text is made.

#ifndef KESTROVA_ENGINE_DAO_FIELD_VALUE_H_
#define KESTROVA_ENGINE_DAO_FIELD_VALUE_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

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

class FieldValueView {
 public:
  static FieldValueView Null() { return FieldValueView(); }
  static FieldValueView Text(std::string_view text) {
    return FieldValueView(text);
  }
  // A view of `value`, which must outlive it.
  static FieldValueView Of(const FieldValue& value) {
    return value.IsNull() ? Null() : Text(value.text());
  }

  bool IsNull() const { return null_; }
  // UTF-8; empty for Null.
  std::string_view text() const { return text_; }

  // A copy that owns its text.
  FieldValue ToValue() const {
    return null_ ? FieldValue::Null() : FieldValue::Text(std::string(text_));
  }

 private:
  FieldValueView() = default;
  explicit FieldValueView(std::string_view text) : null_(false), text_(text) {}
  bool null_ = true;
  std::string_view text_;
};

}  // namespace kestrova

#endif  // KESTROVA_ENGINE_DAO_FIELD_VALUE_H_
