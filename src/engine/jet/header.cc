#include "engine/jet/header.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "engine/jet/corruption.h"
#include "engine/jet/rc4.h"
#include "engine/jet/text.h"

namespace kestrova::jet {
namespace {

constexpr size_t kMagicOffset = 0x00;
constexpr std::string_view kMagic("\x00\x01\x00\x00", 4);
constexpr size_t kEngineOffset = 0x04;
constexpr std::string_view kJetEngine = "Standard Jet DB";
constexpr std::string_view kAceEngine = "Standard ACE DB";
constexpr size_t kFormatOffset = 0x14;
constexpr size_t kCodePageOffset = 0x3C;
constexpr size_t kDatabaseKeyOffset = 0x3E;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kCreationDateOffset = 0x72;
constexpr size_t kAceEncryptionLengthOffset = 0x299;

struct FormatCode {
  uint8_t code;
  std::string_view engine;
  JetVersion version;
};

constexpr std::array kFormatCodes = {
    FormatCode{0, kJetEngine, JetVersion::kJet3},
    FormatCode{1, kJetEngine, JetVersion::kJet4},
    FormatCode{2, kAceEngine, JetVersion::kAce12},
    FormatCode{3, kAceEngine, JetVersion::kAce14},
    FormatCode{4, kAceEngine, JetVersion::kAce14},
    FormatCode{5, kAceEngine, JetVersion::kAce14},
    FormatCode{6, kAceEngine, JetVersion::kAce14},
};

Error NotJet(std::string_view why) {
  return MakeError(ErrorNumber::kUnrecognizedFormat, {}, why);
}

// The bytes of the whole part of `date`, the mask of a Jet4 password.
std::array<uint8_t, 4> DateMask(double date) {
  int32_t whole = 0;
  if (date > -2147483649.0 && date < 2147483648.0)
    whole = static_cast<int32_t>(date);
  const uint32_t bits = static_cast<uint32_t>(whole);
  return {static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8),
          static_cast<uint8_t>(bits >> 16), static_cast<uint8_t>(bits >> 24)};
}

}  // namespace

Result<Header> ReadHeader(ByteView first_page, std::string_view password) {
  auto magic = first_page.Sub(kMagicOffset, kMagic.size());
  if (!magic.ok() || magic->chars() != kMagic) {
    return NotJet("Access のデータベースではありません。");
  }
  auto engine = first_page.Sub(kEngineOffset, kJetEngine.size());
  auto code = first_page.U8(kFormatOffset);
  if (!engine.ok() || !code.ok())
    return NotJet("Access のデータベースではありません。");
  const FormatCode* known = nullptr;
  for (const FormatCode& entry : kFormatCodes) {
    if (entry.code == *code && entry.engine == engine->chars()) known = &entry;
  }
  if (known == nullptr) {
    if (engine->chars() != kJetEngine && engine->chars() != kAceEngine) {
      return NotJet("Access のデータベースではありません。");
    }
    return NotJet("バージョン番号 " + std::to_string(*code) +
                  " は認識できません。");
  }
  const Format& format = FormatFor(known->version);

  KESTROVA_ASSIGN_OR_RETURN(
      ByteView masked,
      first_page.Sub(kMaskedHeaderOffset, format.masked_header_length));
  std::vector<uint8_t> plain(masked.chars().begin(), masked.chars().end());
  ApplyRc4(kHeaderMaskKey, plain);
  const ByteView fields(plain);
  auto at = [](size_t offset) { return offset - kMaskedHeaderOffset; };

  Header header;
  header.version = known->version;
  KESTROVA_ASSIGN_OR_RETURN(uint16_t code_page,
                            fields.U16(at(kCodePageOffset)));
  header.code_page = code_page == 0 ? kDefaultCodePage : code_page;
  KESTROVA_ASSIGN_OR_RETURN(uint16_t sort_order,
                            fields.U16(at(format.sort_order_offset)));
  header.sort_order = sort_order;
  KESTROVA_ASSIGN_OR_RETURN(header.encoding_key,
                            fields.U32(at(kDatabaseKeyOffset)));

  KESTROVA_ASSIGN_OR_RETURN(
      ByteView stored_view,
      fields.Sub(at(kPasswordOffset), format.password_length));
  std::array<uint8_t, 4> mask = {0, 0, 0, 0};
  if (format.password_masked_by_date) {
    KESTROVA_ASSIGN_OR_RETURN(double created,
                              fields.F64(at(kCreationDateOffset)));
    mask = DateMask(created);
  }
  // The stored password ends at its first NUL character (one byte in
  // Jet3's code page, two in Jet4's UCS-2). Any other byte set marks a
  // password, which then cannot match one given.
  std::string stored(stored_view.chars());
  bool has_password = false;
  for (size_t i = 0; i < stored.size(); ++i) {
    stored[i] = static_cast<char>(static_cast<uint8_t>(stored[i]) ^
                                  mask[i % mask.size()]);
    if (stored[i] != '\0') has_password = true;
  }
  const size_t unit = format.text == TextEncoding::kUcs2 ? 2 : 1;
  size_t length = 0;
  while (length + unit <= stored.size() &&
         stored.compare(length, unit, std::string(unit, '\0')) != 0) {
    length += unit;
  }
  const bool rest_is_zero =
      stored.find_first_not_of('\0', length) == std::string::npos;
  stored.resize(length);
  if (has_password) {
    if (password.empty()) {
      return MakeError(ErrorNumber::kInvalidPassword, {},
                       "このデータベースにはパスワードが設定されています。");
    }
    auto text = DecodeName(format.text, header.code_page, ByteView(stored));
    if (!rest_is_zero || stored.empty() || !text.ok() || *text != password) {
      return MakeError(
          ErrorNumber::kInvalidPassword, {},
          "指定されたパスワードがデータベースのパスワードと一致しません。");
    }
  }
  if (known->engine == kAceEngine) {
    KESTROVA_ASSIGN_OR_RETURN(uint16_t encryption,
                              first_page.U16(kAceEncryptionLengthOffset));
    if (encryption != 0) {
      return MakeError(ErrorNumber::kInvalidPassword, {},
                       "このデータベースはパスワードで暗号化されています。");
    }
  }
  return header;
}

}  // namespace kestrova::jet
