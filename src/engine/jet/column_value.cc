#include "engine/jet/column_value.h"

#include "engine/jet/corruption.h"
#include "engine/jet/text.h"

namespace kestrova::jet {
namespace {

Value Bytes(Value::Kind kind, ByteView bytes) {
  Value value;
  value.kind = kind;
  value.text = bytes.ToString();
  return value;
}

}  // namespace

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

Result<Value> DecodeColumnValue(ColumnType type, TextEncoding encoding,
                                int code_page, ByteView bytes) {
  if (std::optional<size_t> size = FixedSizeOf(type);
      size && bytes.size() < *size) {
    return Corruption("列の値が " + std::to_string(bytes.size()) +
                      " バイトですが、" + std::to_string(*size) +
                      " バイト必要です。");
  }
  switch (type) {
    case ColumnType::kByte: {
      KESTROVA_ASSIGN_OR_RETURN(uint8_t v, bytes.U8(0));
      return Value::Integer(Value::Kind::kInteger, v);
    }
    case ColumnType::kInteger: {
      KESTROVA_ASSIGN_OR_RETURN(int16_t v, bytes.I16(0));
      return Value::Integer(Value::Kind::kInteger, v);
    }
    case ColumnType::kLong:
    case ColumnType::kComplex: {
      KESTROVA_ASSIGN_OR_RETURN(int32_t v, bytes.I32(0));
      return Value::Integer(Value::Kind::kInteger, v);
    }
    case ColumnType::kBigInt: {
      KESTROVA_ASSIGN_OR_RETURN(int64_t v, bytes.I64(0));
      return Value::Integer(Value::Kind::kInteger, v);
    }
    case ColumnType::kCurrency: {
      KESTROVA_ASSIGN_OR_RETURN(int64_t v, bytes.I64(0));
      return Value::Integer(Value::Kind::kCurrency, v);
    }
    case ColumnType::kSingle: {
      KESTROVA_ASSIGN_OR_RETURN(float v, bytes.F32(0));
      return Value::Real(Value::Kind::kSingle, v);
    }
    case ColumnType::kDouble: {
      KESTROVA_ASSIGN_OR_RETURN(double v, bytes.F64(0));
      return Value::Real(Value::Kind::kDouble, v);
    }
    case ColumnType::kDateTime: {
      KESTROVA_ASSIGN_OR_RETURN(double v, bytes.F64(0));
      return Value::Real(Value::Kind::kDateTime, v);
    }
    case ColumnType::kGuid: {
      KESTROVA_ASSIGN_OR_RETURN(ByteView guid, bytes.Sub(0, kGuidSize));
      return Bytes(Value::Kind::kGuid, guid);
    }
    case ColumnType::kNumeric: {
      KESTROVA_ASSIGN_OR_RETURN(ByteView numeric, bytes.Sub(0, kNumericSize));
      return Bytes(Value::Kind::kNumeric, numeric);
    }
    case ColumnType::kText:
    case ColumnType::kMemo: {
      KESTROVA_ASSIGN_OR_RETURN(std::string text,
                                DecodeText(encoding, code_page, bytes));
      return Value::Text(std::move(text));
    }
    default:  // binary, OLE, and types this reader does not know
      return Bytes(Value::Kind::kBinary, bytes);
  }
}

}  // namespace kestrova::jet
