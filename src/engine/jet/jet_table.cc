#include "engine/jet/jet_table.h"

#include <optional>
#include <vector>

#include "engine/jet/corruption.h"
#include "engine/jet/data_page.h"
#include "engine/jet/row.h"
#include "engine/jet/table_def.h"
#include "engine/jet/usage_map.h"

namespace kestrova::jet {
namespace {

constexpr size_t kLookupPointerOffset = 0;
// An overflow row points to where the row is stored; that place is never
// itself an overflow pointer in files Access writes, but a damaged file
// may chain them, so the chain is followed a few steps at most.
constexpr int kMaxLookupSteps = 4;

// What a table and its cursors share; a cursor keeps it alive, so that it
// may outlive the Table that made it.
class TableState {
 public:
  TableState(std::shared_ptr<FileState> file, std::string name,
             uint32_t tdef_page, TableDef def)
      : file_(std::move(file)),
        name_(std::move(name)),
        tdef_page_(tdef_page),
        def_(std::move(def)),
        decoder_(file_->pages, file_->format, file_->header.code_page, def_) {
    columns_.reserve(def_.columns.size());
    for (const ColumnDef& column : def_.columns)
      columns_.push_back(column.column);
  }
  TableState(const TableState&) = delete;
  TableState& operator=(const TableState&) = delete;

  const std::string& name() const { return name_; }
  const std::vector<Column>& columns() const { return columns_; }
  int sort_order() const { return file_->header.sort_order; }
  // The pages the usage map gives the table, in order.
  Result<std::vector<uint32_t>> OwnedPages();
  // The page `number`, which the usage map gives the table, as a data
  // page of this table. Any other page there is damage (3049): a page of
  // another type, a long value page or a data page of another table.
  // Skipping it would read the table without that page's rows and call
  // it whole. The maps of the real Access files we have list only data
  // pages of their own table; a page that seems foreign while another
  // program saves the file is told from damage by the second look, as
  // any other damage is.
  Result<DataPage> OwnedDataPage(uint32_t number);
  // The row bytes of `slot` on `page`, following an overflow pointer to
  // where the row is stored; nothing for a deleted row. `holder` keeps
  // the page of the bytes.
  Result<std::optional<ByteView>> LiveRow(const DataPage& page, uint16_t slot,
                                          PageRef* holder);
  const RowDecoder& decoder() const { return decoder_; }
  // The open file keeps the stamp of the first whole scan of each table,
  // by the page of its definition.
  Status CheckScanStamp(uint64_t stamp) {
    auto [kept, first] = file_->scan_stamps.try_emplace(tdef_page_, stamp);
    if (first || kept->second == stamp) return Status::Ok();
    return MakeError(ErrorNumber::kDataChanged, name_);
  }
  // As CheckScanStamp, a change names the table.
  Status ConfirmState() {
    Status confirmed = file_->pages.ConfirmCachedState();
    if (!confirmed.ok() && confirmed.error().number() ==
                               static_cast<int>(ErrorNumber::kDataChanged))
      return MakeError(ErrorNumber::kDataChanged, name_);
    return confirmed;
  }

 private:
  std::shared_ptr<FileState> file_;
  std::string name_;
  uint32_t tdef_page_;
  TableDef def_;
  std::vector<Column> columns_;
  RowDecoder decoder_;
};

class JetTable : public Table {
 public:
  explicit JetTable(std::shared_ptr<TableState> state)
      : state_(std::move(state)) {}

  const std::string& name() const override { return state_->name(); }
  const std::vector<Column>& columns() const override {
    return state_->columns();
  }
  int sort_order() const override { return state_->sort_order(); }
  Result<std::unique_ptr<RowCursor>> Scan() override;
  Result<std::unique_ptr<RowCursor>> ScanColumns(
      const std::vector<size_t>& positions) override;
  Status DecodeValues(std::string_view image,
                      const std::vector<size_t>& positions,
                      std::vector<Value>* values) override;
  bool gives_stored_values() const override { return true; }
  Status CheckScanStamp(uint64_t stamp) override {
    return state_->CheckScanStamp(stamp);
  }
  Status ConfirmState() override { return state_->ConfirmState(); }
  Status DecodeStoredValue(size_t position, std::string_view stored,
                           Value* value) override {
    if (position >= columns().size()) {
      return MakeError(ErrorNumber::kInternalFault, {},
                       "テーブルにない列の値を求められました。");
    }
    return state_->decoder().DecodeStored(position, ByteView(stored), value);
  }

 private:
  std::shared_ptr<TableState> state_;
};

class JetRowCursor : public RowCursor {
 public:
  // `positions`: the columns to decode, or nothing for all of them.
  JetRowCursor(std::shared_ptr<TableState> table, std::vector<uint32_t> pages,
               std::optional<std::vector<size_t>> positions)
      : table_(std::move(table)),
        pages_(std::move(pages)),
        positions_(std::move(positions)) {}

  Result<bool> Next() override;
  Result<bool> NextAfter(size_t skipped) override;
  RowLocator locator() const override { return locator_; }
  const std::vector<Value>& values() const override { return values_; }
  // An image is the row's stored bytes; its long values stay on their
  // pages and are read when it is decoded.
  Status CopyRow(std::string* images) override {
    KESTROVA_RETURN_IF_ERROR(LoadRow());
    images->append(row_.chars());
    return Status::Ok();
  }
  Result<std::string_view> RowImage() override {
    KESTROVA_RETURN_IF_ERROR(LoadRow());
    return row_.chars();
  }
  Status StoredValues(
      const std::vector<size_t>& positions,
      std::vector<std::optional<std::string_view>>* stored) override {
    KESTROVA_RETURN_IF_ERROR(LoadRow());
    return table_->decoder().StoredValues(row_, positions, stored);
  }

 private:
  // Moves onto the next owned data page; false after the last.
  Result<bool> NextPage();
  // A cursor that decodes nothing only counts the live rows, and finds a
  // row's bytes (following an overflow pointer) only when they are asked
  // for; the others find them at once.
  bool CountsOnly() const { return positions_ && positions_->empty(); }
  Status LoadRow() {
    if (row_loaded_) return Status::Ok();
    if (!page_) return InternalError("カーソルが行の上にありません。");
    if ((entry_ & kLookupRow) == 0) {
      // Stored in place, on the page the cursor holds.
      KESTROVA_ASSIGN_OR_RETURN(row_, page_->RowBytes(locator_.slot, entry_));
    } else {
      KESTROVA_ASSIGN_OR_RETURN(
          std::optional<ByteView> row,
          table_->LiveRow(*page_, locator_.slot, &row_page_));
      if (!row) return Corruption("有効な行が見つからなくなりました。");
      row_ = *row;
    }
    row_loaded_ = true;
    return Status::Ok();
  }

  std::shared_ptr<TableState> table_;
  std::vector<uint32_t> pages_;
  std::optional<std::vector<size_t>> positions_;
  size_t next_page_ = 0;
  std::optional<DataPage> page_;
  uint16_t next_slot_ = 0;
  uint16_t slot_count_ = 0;  // of page_; 0 without one
  uint16_t entry_ = 0;       // the current row's row table entry
  RowLocator locator_;
  std::vector<Value> values_;
  bool row_loaded_ = false;
  ByteView row_;      // the current row's bytes
  PageRef row_page_;  // the page they lie on, when not page_
};

Result<DataPage> TableState::OwnedDataPage(uint32_t number) {
  KESTROVA_ASSIGN_OR_RETURN(PageRef page, file_->pages.Read(number));
  // Open() fails on a page of another type.
  KESTROVA_ASSIGN_OR_RETURN(DataPage data,
                            DataPage::Open(file_->format, std::move(page)));
  if (data.owner() != def_.page) {
    return Corruption("テーブル '" + name_ + "' の使用状況マップが示すページ " +
                      std::to_string(number) +
                      " は別のテーブルまたは長い値のページです。");
  }
  return data;
}

Result<std::optional<ByteView>> TableState::LiveRow(const DataPage& page,
                                                    uint16_t slot,
                                                    PageRef* holder) {
  KESTROVA_ASSIGN_OR_RETURN(RowSlot row, page.Row(slot));
  if (row.deleted) return std::optional<ByteView>();
  for (int step = 0; row.lookup; ++step) {
    if (step == kMaxLookupSteps)
      return Corruption("オーバーフロー行が互いを指しています。");
    KESTROVA_ASSIGN_OR_RETURN(uint32_t stored,
                              row.bytes.U32(kLookupPointerOffset));
    const RowPointer pointer = DecodeRowPointer(stored);
    KESTROVA_ASSIGN_OR_RETURN(*holder, file_->pages.Read(pointer.page));
    KESTROVA_ASSIGN_OR_RETURN(DataPage target,
                              DataPage::Open(file_->format, *holder));
    if (target.owner() != def_.page) {
      return Corruption("テーブル '" + name_ +
                        "' のオーバーフロー行が別のテーブルのページ " +
                        std::to_string(pointer.page) + " を指しています。");
    }
    KESTROVA_ASSIGN_OR_RETURN(row,
                              target.Row(pointer.row, /*ignore_flags=*/true));
  }
  return std::optional<ByteView>(row.bytes);
}

Result<std::vector<uint32_t>> TableState::OwnedPages() {
  const RowPointer map = def_.usage_map;
  KESTROVA_ASSIGN_OR_RETURN(PageRef map_page, file_->pages.Read(map.page));
  KESTROVA_ASSIGN_OR_RETURN(DataPage map_data,
                            DataPage::Open(file_->format, map_page));
  KESTROVA_ASSIGN_OR_RETURN(RowSlot map_row,
                            map_data.Row(map.row, /*ignore_flags=*/true));
  return ReadUsageMap(file_->pages, map_row.bytes);
}

Result<std::unique_ptr<RowCursor>> JetTable::Scan() {
  KESTROVA_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, state_->OwnedPages());
  return std::unique_ptr<RowCursor>(
      std::make_unique<JetRowCursor>(state_, std::move(pages), std::nullopt));
}

Result<std::unique_ptr<RowCursor>> JetTable::ScanColumns(
    const std::vector<size_t>& positions) {
  KESTROVA_ASSIGN_OR_RETURN(std::vector<uint32_t> pages, state_->OwnedPages());
  return std::unique_ptr<RowCursor>(
      std::make_unique<JetRowCursor>(state_, std::move(pages), positions));
}

Status JetTable::DecodeValues(std::string_view image,
                              const std::vector<size_t>& positions,
                              std::vector<Value>* values) {
  return state_->decoder().DecodeColumns(ByteView(image), positions, values);
}

Result<bool> JetRowCursor::NextPage() {
  page_.reset();
  row_loaded_ = false;
  next_slot_ = 0;
  slot_count_ = 0;
  if (next_page_ == pages_.size()) return false;
  KESTROVA_ASSIGN_OR_RETURN(page_, table_->OwnedDataPage(pages_[next_page_++]));
  slot_count_ = page_->row_count();
  locator_.page = page_->number();
  return true;
}

// Every query scans the whole table several times, most of them only to
// count rows, so the row table entries are read straight from the page
// that Open() checked; the row's bytes are checked when they are found.
Result<bool> JetRowCursor::Next() {
  while (true) {
    while (next_slot_ < slot_count_) {
      const uint16_t slot = next_slot_++;
      const uint16_t entry = page_->Entry(slot);
      if (entry & kDeletedRow) continue;
      locator_.slot = slot;
      entry_ = entry;
      row_loaded_ = false;
      if (CountsOnly()) return true;
      KESTROVA_RETURN_IF_ERROR(LoadRow());
      if (positions_) {
        KESTROVA_RETURN_IF_ERROR(
            table_->decoder().DecodeColumns(row_, *positions_, &values_));
      } else {
        KESTROVA_RETURN_IF_ERROR(table_->decoder().Decode(row_, &values_));
      }
      return true;
    }
    KESTROVA_ASSIGN_OR_RETURN(bool more, NextPage());
    if (!more) return false;
  }
}

// A cursor that only counts rows passes the skipped ones by their row
// table entries alone, page after page.
Result<bool> JetRowCursor::NextAfter(size_t skipped) {
  if (!CountsOnly()) return RowCursor::NextAfter(skipped);
  while (skipped > 0) {
    while (next_slot_ < slot_count_ && skipped > 0) {
      if ((page_->Entry(next_slot_++) & kDeletedRow) == 0) --skipped;
    }
    if (skipped == 0) break;
    KESTROVA_ASSIGN_OR_RETURN(bool more, NextPage());
    if (!more) return false;
  }
  return Next();
}

}  // namespace

Result<std::unique_ptr<Table>> OpenJetTable(std::shared_ptr<FileState> file,
                                            std::string name,
                                            uint32_t tdef_page) {
  KESTROVA_ASSIGN_OR_RETURN(TableDef def,
                            ReadTableDef(file->pages, file->format,
                                         file->header.code_page, tdef_page));
  return std::unique_ptr<Table>(
      std::make_unique<JetTable>(std::make_shared<TableState>(
          std::move(file), std::move(name), tdef_page, std::move(def))));
}

}  // namespace kestrova::jet
