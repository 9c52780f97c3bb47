// Variant: what Field.Value gives for one column of the current row: a
// text, or Null. Values of other types arrive already rendered
// as text (see engine/dao/value_text.h).
//
// VariantView: the same value seen where the recordset keeps it, for a
// reader that only looks at it before the cursor moves on: no copy of the
// text is made.

#ifndef KESTROVA_ENGINE_DAO_VARIANT_H_
#define KESTROVA_ENGINE_DAO_VARIANT_H_

#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace kestrova::dao {

class Variant {
 public:
  static Variant Null() { return Variant(); }
  static Variant Text(std::string text) { return Variant(std::move(text)); }

  bool IsNull() const { return !text_.has_value(); }
  // UTF-8; only for a value that is not Null.
  const std::string& text() const { return *text_; }

  bool operator==(const Variant&) const = default;

  friend std::ostream& operator<<(std::ostream& os, const Variant& v) {
    return v.IsNull() ? os << "Null" : os << '"' << *v.text_ << '"';
  }

 private:
  Variant() = default;
  explicit Variant(std::string text) : text_(std::move(text)) {}
  std::optional<std::string> text_;
};

class VariantView {
 public:
  static VariantView Null() { return VariantView(); }
  static VariantView Text(std::string_view text) { return VariantView(text); }
  // A view of `value`, which must outlive it.
  static VariantView Of(const Variant& value) {
    return value.IsNull() ? Null() : Text(value.text());
  }

  bool IsNull() const { return null_; }
  // UTF-8; empty for Null.
  std::string_view text() const { return text_; }

  // A copy that owns its text.
  Variant ToValue() const {
    return null_ ? Variant::Null() : Variant::Text(std::string(text_));
  }

 private:
  VariantView() = default;
  explicit VariantView(std::string_view text) : null_(false), text_(text) {}
  bool null_ = true;
  std::string_view text_;
};

}  // namespace kestrova::dao

#endif  // KESTROVA_ENGINE_DAO_VARIANT_H_
