/*
 * Turns a column's long bytes into the 12-byte row field and puts what does not fit inline on
 * pages. Middle-sized values gather on one open page, written out when the next value does not fit
 * or when Flush is called, so a caller must call Flush after its last Store. Chained values are
 * written at once and leave the open page as it is.
 */
#include "tools/mdbwrite/long_value.h"

namespace kestrova::fixture {
namespace {

constexpr uint32_t kInline = 0x80000000;
constexpr uint32_t kOneRow = 0x40000000;
constexpr uint32_t kChain = 0x00000000;
constexpr uint32_t kMaxLength = 0x3FFFFFFF;
constexpr size_t kChainPointerSize = 4;

std::string Field(uint32_t length_and_kind, uint32_t pointer) {
  std::string field;
  Append32(field, length_and_kind);
  Append32(field, pointer);
  Append32(field, 0);
  return field;
}

}  // namespace

Result<std::string> LongValueColumn::Store(std::string_view data) {
  if (data.size() > kMaxLength) {
    return MakeError(ErrorNumber::kInternalFault, "long value over 1 GB");
  }
  const uint32_t length = static_cast<uint32_t>(data.size());
  if (data.size() <= kInlineLimit) {
    std::string field = Field(length | kInline, 0);
    field += data;
    return field;
  }
  const size_t max_row = static_cast<size_t>(layout_.max_row_size());
  if (data.size() <= max_row) {
    // Fields already returned stay right after this flush, because the page got its number when it
    // was opened.
    if (current_ && !current_->Fits(data.size())) {
      KESTROVA_RETURN_IF_ERROR(Flush());
    }
    if (!current_) {
      current_page_ = file_.Allocate();
      pages_.push_back(current_page_);
      current_ = std::make_unique<DataPage>(layout_, kLongValueOwner);
    }
    const int slot = current_->Add(data);
    return Field(length | kOneRow, DataPointer(current_page_, slot));
  }

  // A chain: each part alone on a fresh page, so every part is as large
  // as a row can be and the pages are numbered before they are written.
  const size_t part = max_row - kChainPointerSize;
  // Rounds up, so a short last part gets its own row: with 2000-byte parts, 4001 bytes give (4001
  // + 1999) / 2000 = 3.
  const size_t parts = (data.size() + part - 1) / part;
  std::vector<uint32_t> chain(parts);
  for (uint32_t& page : chain) {
    page = file_.Allocate();
    pages_.push_back(page);
  }
  for (size_t i = 0; i < parts; ++i) {
    std::string row;
    Append32(row, i + 1 < parts ? DataPointer(chain[i + 1], 0) : 0);
    row += data.substr(i * part, part);
    DataPage page(layout_, kLongValueOwner);
    page.Add(row);
    KESTROVA_RETURN_IF_ERROR(file_.Write(chain[i], page.bytes()));
  }
  return Field(length | kChain, DataPointer(chain[0], 0));
}

Status LongValueColumn::Flush() {
  if (!current_) return Status::Ok();
  KESTROVA_RETURN_IF_ERROR(file_.Write(current_page_, current_->bytes()));
  current_.reset();
  return Status::Ok();
}

}  // namespace kestrova::fixture
