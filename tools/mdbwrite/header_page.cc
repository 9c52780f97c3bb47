/*
 * Builds the first page of a database file in memory: plain fields first, then the password, and
 * last the RC4 mask over the region that holds the code page, sort order and password. A password
 * that cannot be stored yields an error instead of a page.
 */
#include "tools/mdbwrite/header_page.h"

#include <cmath>

#include "engine/jet/format.h"
#include "text/utf8.h"
#include "tools/mdbwrite/rc4.h"
#include "tools/mdbwrite/text_encoding.h"

namespace kestrova::fixture {
namespace {

constexpr size_t kEngineNameOffset = 0x04;
constexpr char kEngineName[] = "Standard Jet DB";
constexpr size_t kVersionOffset = 0x14;
constexpr size_t kCodePageOffset = 0x3C;
constexpr size_t kPasswordOffset = 0x42;
constexpr size_t kCreationDateOffset = 0x72;

// The start of the masked region as Access writes it in a new file.
constexpr unsigned char kMaskedPrologue[] = {
    0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
    0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};

constexpr int kMaxPasswordChars = 20;

}  // namespace

Result<std::string> BuildHeaderPage(const FormatLayout& layout,
                                    const DatabaseModel& model) {
  std::string page(layout.page_size, '\0');
  Put8(page, 0, kPageHeader);
  Put8(page, 1, 0x01);
  // sizeof counts the closing zero, so the name fills the 16 bytes up to the version byte.
  page.replace(kEngineNameOffset, sizeof kEngineName, kEngineName,
               sizeof kEngineName);
  Put8(page, kVersionOffset, layout.version_byte);
  for (size_t i = 0; i < sizeof kMaskedPrologue; ++i) {
    Put8(page, jet::kMaskedHeaderOffset + i, kMaskedPrologue[i]);
  }
  Put16(page, layout.header_sort_order_offset,
        static_cast<uint16_t>(model.sort_order));
  Put16(page, kCodePageOffset, static_cast<uint16_t>(model.code_page));

  // Without a password the field stays zero.
  std::string password(layout.password_size, '\0');
  if (model.password.has_value()) {
    const std::u16string chars = Utf8ToUtf16(*model.password);
    if (chars.empty() || chars.size() > kMaxPasswordChars) {
      return MakeError(ErrorNumber::kInternalFault,
                       "a password has 1 to 20 characters");
    }
    std::string bytes;
    if (layout.format == Format::kJet3) {
      KESTROVA_ASSIGN_OR_RETURN(
          bytes, EncodeJet3Text(model.code_page, *model.password));
    } else {
      bytes = EncodeJet4Text(chars, Compression::kNone);
    }
    // The character limit is not enough in Jet3: 11 kanji in code page 932 take 22 bytes, and the
    // field has 20.
    if (bytes.size() > password.size()) {
      return MakeError(ErrorNumber::kInternalFault, "password too long");
    }
    password.replace(0, bytes.size(), bytes);
  }
  if (layout.format == Format::kJet4) {
    PutDouble(page, kCreationDateOffset, kCreationDate);
    std::string mask(4, '\0');
    Put32(
        mask, 0,
        static_cast<uint32_t>(static_cast<int32_t>(std::floor(kCreationDate))));
    // Runs over the whole field, password or not, so in Jet4 an absent password is stored as the
    // repeated mask, not as zeros.
    for (size_t i = 0; i < password.size(); ++i) password[i] ^= mask[i % 4];
  }
  page.replace(kPasswordOffset, password.size(), password);

  // Must come last, as a field written later would stay unmasked. The version byte lies before the
  // region and remains readable.
  Rc4Mask(jet::kHeaderMaskKey, page, jet::kMaskedHeaderOffset,
          layout.header_masked_size);
  return page;
}

}  // namespace kestrova::fixture
