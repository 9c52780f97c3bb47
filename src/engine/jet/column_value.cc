/*
 * Turns the stored bytes of one column into a Value. FixedSizeOf() gives the size a type needs,
 * and DecodeColumnValue() checks it once up front, which is what lets its cases dereference their
 * reads without testing them. Whole numbers, currency included, go into integer, floating-point
 * ones and dates into real, and everything else into text.
 */
#include "engine/jet/column_value.h"

#include "engine/jet/corruption.h"
#include "engine/jet/text.h"

namespace kestrova::jet {
// A size of 0 and no size are different answers: a boolean is fixed-length with no bytes, while
// nullopt means the length has to come from elsewhere. A new fixed-length type must be added here
// before its case below may read without a check.
std::optional<size_t> FixedSizeOf(ColumnType type) {
  switch (type) {
    case ColumnType::kBoolean:
      return 0;
    case ColumnType::kByte:
      return 1;
    case ColumnType::kInteger:
      return 2;
    case ColumnType::kLong:
    case ColumnType::kSingle:
    case ColumnType::kComplex:
      return 4;
    case ColumnType::kCurrency:
    case ColumnType::kDouble:
    case ColumnType::kDateTime:
    case ColumnType::kBigInt:
      return 8;
    case ColumnType::kGuid:
      return kGuidSize;
    case ColumnType::kNumeric:
      return kNumericSize;
    default:
      return std::nullopt;
  }
}

Status DecodeColumnValue(ColumnType type, TextEncoding encoding, int code_page,
                         ByteView bytes, Value* value) {
  // Only too few bytes are an error; extra ones are accepted and ignored by the fixed-size cases.
  // This runs before value is touched, so a failure here leaves it intact.
  if (std::optional<size_t> size = FixedSizeOf(type);
      size && bytes.size() < *size) {
    return Corruption("列の値が " + std::to_string(bytes.size()) +
                      " バイトですが、" + std::to_string(*size) +
                      " バイト必要です。");
  }
  // The fixed sizes are checked above, so the reads below cannot fail.
  using Kind = Value::Kind;
  switch (type) {
    case ColumnType::kByte:
      value->Reset(Kind::kInteger);
      value->integer = *bytes.U8(0);
      return Status::Ok();
    case ColumnType::kInteger:
      value->Reset(Kind::kInteger);
      value->integer = *bytes.I16(0);
      return Status::Ok();
    case ColumnType::kLong:
    case ColumnType::kComplex:
      value->Reset(Kind::kInteger);
      value->integer = *bytes.I32(0);
      return Status::Ok();
    case ColumnType::kBigInt:
      value->Reset(Kind::kInteger);
      value->integer = *bytes.I64(0);
      return Status::Ok();
    case ColumnType::kCurrency:
      value->Reset(Kind::kCurrency);
      // The scaled integer is kept exact, without going through a double: an amount of 12.5 stays
      // 125000.
      value->integer = *bytes.I64(0);
      return Status::Ok();
    case ColumnType::kSingle:
      value->Reset(Kind::kSingle);
      value->real = *bytes.F32(0);
      return Status::Ok();
    case ColumnType::kDouble:
      value->Reset(Kind::kDouble);
      value->real = *bytes.F64(0);
      return Status::Ok();
    case ColumnType::kDateTime:
      value->Reset(Kind::kDateTime);
      value->real = *bytes.F64(0);
      return Status::Ok();
    case ColumnType::kGuid:
      value->Reset(Kind::kGuid);
      // text serves as a byte buffer here; the cut keeps surplus stored bytes out of the GUID.
      value->text.assign(bytes.chars().substr(0, kGuidSize));
      return Status::Ok();
    case ColumnType::kNumeric:
      value->Reset(Kind::kNumeric);
      value->text.assign(bytes.chars().substr(0, kNumericSize));
      return Status::Ok();
    case ColumnType::kText:
    case ColumnType::kMemo:
      // The text is decoded straight into value->text to reuse its memory. Kind and numbers are
      // set by hand afterwards, so they change only when decoding succeeds.
      KESTROVA_RETURN_IF_ERROR(
          DecodeText(encoding, code_page, bytes, &value->text));
      value->kind = Kind::kText;
      value->integer = 0;
      value->real = 0;
      return Status::Ok();
    // A boolean has no case above, since its bit is not in bytes; passed in, it would come out as
    // kBinary.
    default:  // binary, OLE, and types this reader does not know
      value->Reset(Kind::kBinary);
      value->text.assign(bytes.chars());
      return Status::Ok();
  }
}

}  // namespace kestrova::jet
