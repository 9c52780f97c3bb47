// The order in which a file is put together:
//
//   page 0        header
//   page 1        the database's own usage map (written last)
//   page 2...     the catalog's definition, then each user table's
//   then          the catalog's rows
//   then          each table's data pages and long value pages, as its
//                 rows are streamed in
//   last          the pages holding every usage map row, and bitmap pages
//
// Definitions are written last of all, when row counts and usage map
// places are known; their size does not depend on either, so their pages
// are reserved first.

#include "tools/mdbwrite/mdb_writer.h"

#include <unistd.h>

#include <cmath>
#include <memory>
#include <set>

#include "text/utf8.h"
#include "tools/mdbwrite/data_page.h"
#include "tools/mdbwrite/format.h"
#include "tools/mdbwrite/header_page.h"
#include "tools/mdbwrite/long_value.h"
#include "tools/mdbwrite/page_file.h"
#include "tools/mdbwrite/row.h"
#include "tools/mdbwrite/table_definition.h"
#include "tools/mdbwrite/table_layout.h"
#include "tools/mdbwrite/text_encoding.h"
#include "tools/mdbwrite/usage_map.h"

namespace kestrova::fixture {
namespace {

// Catalog ids of the container objects, and object types and flags.
constexpr int32_t kRootId = 0x0F000000;
constexpr int32_t kTablesId = 0x0F000001;
constexpr int32_t kDatabasesId = 0x0F000002;
constexpr int32_t kRelationshipsId = 0x0F000003;
constexpr int32_t kMSysDbId = 0x10000000;
constexpr int32_t kObjectTable = 1;
constexpr int32_t kObjectDatabase = 2;
constexpr int32_t kObjectContainer = 3;
constexpr int32_t kObjectOdbcLink = 4;
constexpr int32_t kObjectAccessLink = 6;
constexpr uint32_t kSystemObjectFlag = 0x80000000;
// The flags Access gives a link row (as in the real files of each kind).
constexpr uint32_t kAccessLinkFlags = 0x00200000;
constexpr uint32_t kOdbcLinkFlags = 0x20100000;
// Links have no definition page; Access numbers them from here.
constexpr uint32_t kFirstLinkId = 0x8000000A;

// The owner field of the database's own usage map page.
constexpr uint32_t kGlobalMapOwner = 1;

// Memo text longer than this many characters is never compressed.
constexpr size_t kMaxCompressedMemoChars = 1024;

// These helpers give the little fixed-size cells as strings, the same form the encoded text takes,
// so one row vector can hold both.
std::string Fixed32(uint32_t v) {
  std::string b;
  Append32(b, v);
  return b;
}
std::string Fixed16(uint16_t v) {
  std::string b;
  Append16(b, v);
  return b;
}
std::string FixedDouble(double v) {
  std::string b;
  AppendDouble(b, v);
  return b;
}

Error ModelError(const std::string& what) {
  return MakeError(ErrorNumber::kInternalFault, what);
}

// `error` told of where it happened: `place` goes after what was wrong,
// which follows the text of the error's number.
Error Placed(const Error& error, const std::string& place) {
  const auto number = static_cast<ErrorNumber>(error.number());
  std::string_view what = error.description();
  const std::string_view plain = ErrorText(number);
  // Only a leading copy of the number's own text is taken off; a description that does not begin
  // with it is kept whole.
  if (what.substr(0, plain.size()) == plain) what.remove_prefix(plain.size());
  return MakeError(number, {}, std::string(what) + place);
}

// A value quoted in a message, cut short.
std::string Quote(const std::string& utf8) {
  constexpr size_t kMaxQuoted = 40;
  size_t cut = utf8.size();
  if (cut > kMaxQuoted) {
    cut = kMaxQuoted;
    // utf8[cut] is the first byte left out. If it is a continuation byte (10xxxxxx), the cut would
    // split a character, so it moves back to that character's lead byte. A three-byte character at
    // bytes 39 to 41 moves the cut from 40 to 39 and is dropped whole.
    while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80)
      --cut;
  }
  std::string quoted(1, '\'');
  quoted.append(utf8, 0, cut);
  if (cut < utf8.size()) quoted.append("...");
  quoted.push_back('\'');
  return quoted;
}

// Text of a text or memo column in stored form.
Result<std::string> EncodeText(const FormatLayout& layout, int code_page,
                               const ColumnLayout& column,
                               const std::string& utf8) {
  if (layout.format == Format::kJet3) {
    KESTROVA_ASSIGN_OR_RETURN(std::string bytes,
                              EncodeJet3Text(code_page, utf8));
    // The Jet3 limit counts code page bytes, so it can be checked only after encoding. Memo text
    // has no limit at this point.
    if (column.type == kTypeText &&
        bytes.size() > static_cast<size_t>(column.length)) {
      return ModelError("text longer than the " +
                        std::to_string(column.length) + " bytes of column " +
                        column.name + ": " + Quote(utf8));
    }
    return bytes;
  }
  const std::u16string text = Utf8ToUtf16(utf8);
  // Going to UTF-16 and back must give the same bytes; a difference means the conversion had to
  // alter the input, and the text is refused rather than stored changed.
  if (Utf16ToUtf8(text) != utf8) return ModelError("invalid UTF-8 text");
  Compression compression = column.compression;
  if (column.type == kTypeText) {
    // The column's length is in bytes and each UTF-16 unit takes two, so a length of 20 admits 10
    // units. A character outside the basic plane counts as two units. The test comes before
    // compression, so text that compresses well gains no extra room.
    if (text.size() * 2 > static_cast<size_t>(column.length)) {
      return ModelError(
          "text longer than the " + std::to_string(column.length / 2) +
          " characters of column " + column.name + ": " + Quote(utf8));
    }
  } else if (text.size() > kMaxCompressedMemoChars) {
    // This overrides the column's own setting: 1024 units still follow it, 1025 do not.
    compression = Compression::kNone;
  }
  return EncodeJet4Text(text, compression);
}

// How a row is left on its page.
enum class RowState { kLive, kDeleted, kOverflow };

// Writes rows into a table's data pages as they come. Overflow rows are
// moved to pages of their own, the first allocated after the page that
// holds the first pointer.
class TableRows {
 public:
  TableRows(const FormatLayout& layout, PageFile& file,
            const TableLayout& table)
      : layout_(layout), file_(file), table_(table) {}

  // Encodes one row and places it according to `state`. A live or deleted row takes one slot; an
  // overflow row takes two, on different pages, but adds one to the count. A full page is written
  // along the way, and the last ones wait for Flush.
  Status Add(const std::vector<StoredValue>& values,
             RowState state = RowState::kLive) {
    KESTROVA_ASSIGN_OR_RETURN(std::string row,
                              EncodeRow(layout_, table_, values));
    if (state != RowState::kOverflow) {
      KESTROVA_RETURN_IF_ERROR(Room(rows_, row.size()));
      // A deleted row takes the same room as a live one but does not add to count_, which becomes
      // the row count in the table's definition.
      rows_.page->Add(row, state == RowState::kDeleted
                               ? kRowDeleted | kRowOverflowPointer
                               : 0);
      if (state == RowState::kLive) ++count_;
      return Status::Ok();
    }
    // The slot keeps the pointer over the start of the row's old bytes.
    std::string slot(kPointerSize, '\0');
    // Copies the row from its fifth byte on, so the slot is as long as the row: a 10-byte row
    // gives 4 pointer bytes and its bytes 4 to 9. A row of 4 bytes or fewer leaves just the
    // pointer.
    if (row.size() > kPointerSize) slot.append(row, kPointerSize);
    // The pointer's page must come first: for the first overflow row this may allocate it, and the
    // page for moved rows has to be allocated after it.
    KESTROVA_RETURN_IF_ERROR(Room(rows_, slot.size()));
    KESTROVA_RETURN_IF_ERROR(Room(moved_, row.size()));
    // The row goes in before its pointer because the pointer needs the slot number that Add
    // returns.
    const int moved_slot = moved_.page->Add(row, kRowDeleted);
    Put32(slot, 0, DataPointer(moved_.number, moved_slot));
    rows_.page->Add(slot, kRowOverflowPointer);
    ++count_;
    return Status::Ok();
  }

  // Call this once the last row is in. Until then the last page of each kind exists only in
  // memory, though its number is already in pages().
  Status Flush() {
    KESTROVA_RETURN_IF_ERROR(Flush(rows_));
    return Flush(moved_);
  }

  // Live rows, overflow rows among them.
  uint32_t count() const { return count_; }
  const std::vector<uint32_t>& pages() const { return pages_; }

 private:
  static constexpr size_t kPointerSize = 4;

  // A null `page` means none is open; `number` then still holds the page written last and must not
  // be used.
  struct OpenPage {
    std::unique_ptr<DataPage> page;
    uint32_t number = 0;
  };

  // Makes sure `open` has a page with room for `size` bytes.
  Status Room(OpenPage& open, size_t size) {
    // Closes a page that is too full, then opens a new one if none is left open. The number is
    // recorded on allocation, so pages() lists ordinary pages and pages for moved rows together,
    // in the order they were allocated.
    if (open.page && !open.page->Fits(size))
      KESTROVA_RETURN_IF_ERROR(Flush(open));
    if (!open.page) {
      open.number = file_.Allocate();
      pages_.push_back(open.number);
      open.page = std::make_unique<DataPage>(layout_, table_.definition_page);
    }
    return Status::Ok();
  }

  // Resetting the page after the write makes a second call do nothing and makes Room open a new
  // page next time.
  Status Flush(OpenPage& open) {
    if (!open.page) return Status::Ok();
    KESTROVA_RETURN_IF_ERROR(file_.Write(open.number, open.page->bytes()));
    open.page.reset();
    return Status::Ok();
  }

  const FormatLayout& layout_;
  PageFile& file_;
  // A reference to the layout inside a PendingTable, so that table must not be moved or destroyed
  // while this object is in use.
  const TableLayout& table_;
  OpenPage rows_;   // the page being filled
  OpenPage moved_;  // the page overflow rows are moved to
  std::vector<uint32_t> pages_;
  uint32_t count_ = 0;
};

// Collects usage map rows onto data pages of their own.
class UsageMapPages {
 public:
  UsageMapPages(const FormatLayout& layout, PageFile& file)
      : layout_(layout), file_(file) {}

  // Writes the map of `pages` and returns the data pointer to its row.
  Result<uint32_t> Add(const std::vector<uint32_t>& pages) {
    // The map row is made first because its size decides whether the open page will do. Making it
    // may itself write to the file, as a map can need bitmap pages.
    KESTROVA_ASSIGN_OR_RETURN(std::string row,
                              WriteUsageMap(layout_, pages, file_));
    if (page_ && !page_->Fits(row.size())) KESTROVA_RETURN_IF_ERROR(Flush());
    if (!page_) {
      page_number_ = file_.Allocate();
      // The owner is 0 rather than a definition page, since one of these pages can hold the maps
      // of several tables.
      page_ = std::make_unique<DataPage>(layout_, 0);
    }
    return DataPointer(page_number_, page_->Add(row));
  }

  // Pointers returned by Add are final before the page is written, but lead to nothing in the file
  // until this has run after the last Add.
  Status Flush() {
    if (!page_) return Status::Ok();
    KESTROVA_RETURN_IF_ERROR(file_.Write(page_number_, page_->bytes()));
    page_.reset();
    return Status::Ok();
  }

 private:
  const FormatLayout& layout_;
  PageFile& file_;
  std::unique_ptr<DataPage> page_;
  uint32_t page_number_ = 0;
};

// What is carried from one pass of Write to the next for a table. `long_values` runs parallel to
// `layout.columns`, with null for a column that is not a long value, so one index serves both.
struct PendingTable {
  TableLayout layout;
  const TableModel* model = nullptr;  // null for the catalog
  std::vector<uint32_t> definition_pages;
  std::unique_ptr<TableRows> rows;
  std::vector<std::unique_ptr<LongValueColumn>> long_values;  // per column
};

// Runs before the file is created, so a model refused here leaves a file already at the path
// untouched. Faults in the cells themselves come to light later, while rows are being stored.
Status CheckModel(const DatabaseModel& model) {
  if (model.format == Format::kJet3 && model.code_page != 932 &&
      model.code_page != 1252) {
    return ModelError("Jet3 code page must be 932 or 1252, not " +
                      std::to_string(model.code_page));
  }
  // Both numbers go into two-byte fields of the header, so 65536 would not fit. The test applies
  // to both formats.
  if (model.code_page <= 0 || model.code_page > 0xFFFF ||
      model.sort_order <= 0 || model.sort_order > 0xFFFF) {
    return ModelError("code page and sort order must be 1..65535");
  }
  const int64_t format_limit = LayoutFor(model.format).max_file_size;
  if (model.max_file_size &&
      (*model.max_file_size < 0 || *model.max_file_size > format_limit)) {
    return ModelError("the file size limit must be 0.." +
                      std::to_string(format_limit) + " bytes");
  }
  // Links and tables share one set of names, which starts with the catalog's own. Only the letters
  // a to z are folded, so "Orders" and "ORDERS" clash while "é" and "É" stay different.
  std::set<std::u16string> names = {u"MSYSOBJECTS"};
  auto add_name = [&](const std::string& name) {
    std::u16string folded = Utf8ToUtf16(name);
    for (char16_t& c : folded) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    }
    return names.insert(folded).second;
  };
  for (const LinkModel& link : model.links) {
    if (link.name.empty() || !add_name(link.name))
      return ModelError("empty or duplicate table " + link.name);
  }
  for (const TableModel& table : model.tables) {
    if (!add_name(table.name))
      return ModelError("duplicate table " + table.name);
    // A positive row_count selects the generator, which must then be callable, and `rows` must be
    // empty. Write chooses between the two by the same test.
    if (table.row_count < 0 || (table.row_count > 0 && !table.row_at)) {
      return ModelError("table " + table.name + ": row_count needs row_at");
    }
    if (table.row_count > 0 && !table.rows.empty()) {
      return ModelError("table " + table.name +
                        ": give rows or row_at, not both");
    }
    const int64_t count = table.row_count > 0
                              ? table.row_count
                              : static_cast<int64_t>(table.rows.size());
    // The sets are ordered, so checking the smallest and largest index covers the rest. With 5
    // rows, {2, 7} is refused naming 7, and {-1, 7} naming -1. A table with no rows accepts only
    // empty sets.
    for (const std::set<int64_t>* marked :
         {&table.deleted_rows, &table.overflow_rows}) {
      if (!marked->empty() &&
          (*marked->begin() < 0 || *marked->rbegin() >= count)) {
        return ModelError(
            "table " + table.name + ": deleted or overflow row " +
            std::to_string(*marked->begin() < 0 ? *marked->begin()
                                                : *marked->rbegin()) +
            " is not one of its " + std::to_string(count) + " rows");
      }
    }
    for (int64_t index : table.deleted_rows) {
      if (table.overflow_rows.count(index) != 0) {
        return ModelError("table " + table.name + ": row " +
                          std::to_string(index) +
                          " cannot be both deleted and an overflow row");
      }
    }
  }
  return Status::Ok();
}

// One user row in stored form.
Result<std::vector<StoredValue>> StoreRow(const FormatLayout& layout,
                                          const DatabaseModel& model,
                                          PendingTable& table, const Row& row,
                                          int64_t index) {
  // Cells are matched to columns by position. Memo bytes go to the column's long value pages here,
  // before the row itself is placed, so calling this twice for a row would store its memos twice.
  const std::vector<ColumnLayout>& columns = table.layout.columns;
  auto where = [&](const ColumnLayout& c) {
    return "table " + table.layout.name + ", row " + std::to_string(index) +
           ", column " + c.name;
  };
  if (row.size() != columns.size()) {
    return ModelError("table " + table.layout.name + ", row " +
                      std::to_string(index) + ": " +
                      std::to_string(row.size()) + " cells for " +
                      std::to_string(columns.size()) + " columns");
  }
  std::vector<StoredValue> values(columns.size());
  for (size_t i = 0; i < columns.size(); ++i) {
    const ColumnLayout& column = columns[i];
    const Cell& cell = row[i];
    // Null is accepted for any column and leaves the entry as the vector created it. An empty
    // string is not Null and goes through EncodeText.
    if (std::holds_alternative<std::monostate>(cell)) continue;
    switch (column.type) {
      case kTypeText:
      case kTypeMemo: {
        const std::string* text = std::get_if<std::string>(&cell);
        if (text == nullptr)
          return ModelError(where(column) + ": expected text");
        // The result is kept instead of returned at once on error, so that the table, row and
        // column can be added to the message.
        auto bytes = EncodeText(layout, model.code_page, column, *text);
        if (!bytes.ok()) {
          return Placed(bytes.error(), " at " + where(column));
        }
        if (column.type == kTypeText) {
          values[i] = std::move(*bytes);
        } else {
          // The row's state is not known here, so a deleted row's memo is stored like any other.
          // The entry receives the 12-byte field, followed by the value itself when it is short
          // enough to be inline.
          KESTROVA_ASSIGN_OR_RETURN(values[i],
                                    table.long_values[i]->Store(*bytes));
        }
        break;
      }
      case kTypeLong: {
        // Cells are not converted: a double in a long column is refused, even if it is a whole
        // number.
        const int32_t* v = std::get_if<int32_t>(&cell);
        if (v == nullptr)
          return ModelError(where(column) + ": expected a long");
        values[i] = Fixed32(static_cast<uint32_t>(*v));
        break;
      }
      case kTypeDateTime: {
        const double* v = std::get_if<double>(&cell);
        // An int32_t cell is refused here too, and so are NaN and the infinities.
        if (v == nullptr || !std::isfinite(*v)) {
          return ModelError(where(column) + ": expected a date/time");
        }
        values[i] = FixedDouble(*v);
        break;
      }
      default:
        return ModelError(where(column) + ": unsupported column type");
    }
  }
  return values;
}

// The catalog's rows, with text encoded; its memo values (a link's
// Database and Connect) go to `catalog`'s long values.
Result<std::vector<std::vector<StoredValue>>> CatalogRows(
    const FormatLayout& layout, const DatabaseModel& model,
    const std::vector<PendingTable>& tables, PendingTable& catalog) {
  // One catalog row before encoding. `link` is set for linked tables only and decides whether the
  // link columns are filled.
  struct Object {
    int32_t id;
    int32_t parent;
    std::string name;
    int32_t type;
    uint32_t flags;
    const LinkModel* link = nullptr;
  };
  std::vector<Object> objects = {
      {kTablesId, kRootId, "Tables", kObjectContainer, kSystemObjectFlag},
      {kDatabasesId, kRootId, "Databases", kObjectContainer, kSystemObjectFlag},
      {kRelationshipsId, kRootId, "Relationships", kObjectContainer,
       kSystemObjectFlag},
      {kMSysDbId, kDatabasesId, "MSysDb", kObjectDatabase, kSystemObjectFlag},
  };
  // A table's id is the number of its first definition page, so those pages must be reserved
  // before this runs. The catalog is tables[0] and lists itself, with id 2.
  for (const PendingTable& t : tables) {
    objects.push_back({static_cast<int32_t>(t.layout.definition_page),
                       kTablesId, t.layout.name, kObjectTable,
                       t.layout.system ? kSystemObjectFlag : 0});
  }
  // Ids count up in the order of the links: 0x8000000A, then 0x8000000B. The cast makes them
  // negative as int32_t, but the same 32 bits are stored.
  uint32_t link_id = kFirstLinkId;
  for (const LinkModel& link : model.links) {
    const bool odbc = link.kind == LinkModel::Kind::kOdbc;
    objects.push_back({static_cast<int32_t>(link_id++), kTablesId, link.name,
                       odbc ? kObjectOdbcLink : kObjectAccessLink,
                       odbc ? kOdbcLinkFlags : kAccessLinkFlags, &link});
  }
  const std::vector<ColumnLayout>& columns = catalog.layout.columns;
  // Gives the bytes to put in the row: the encoded text itself for a text column, or the long
  // value field for a memo column, whose bytes are stored on the way.
  auto text = [&](size_t column,
                  const std::string& utf8) -> Result<std::string> {
    auto bytes = EncodeText(layout, model.code_page, columns[column], utf8);
    if (!bytes.ok()) {
      return Placed(bytes.error(),
                    " in the catalog, column " + columns[column].name);
    }
    if (columns[column].type != kTypeMemo) return bytes;
    return catalog.long_values[column]->Store(*bytes);
  };
  std::vector<std::vector<StoredValue>> rows;
  for (const Object& o : objects) {
    std::vector<StoredValue> row(kCatalogColumnCount);
    row[kCatalogId] = Fixed32(static_cast<uint32_t>(o.id));
    row[kCatalogParentId] = Fixed32(static_cast<uint32_t>(o.parent));
    if (layout.format == Format::kJet3) {
      KESTROVA_ASSIGN_OR_RETURN(row[kCatalogName],
                                EncodeJet3Text(model.code_page, o.name));
    } else {
      // Object names are stored uncompressed in Jet4 whatever the column's setting, so they do not
      // go through `text`.
      row[kCatalogName] =
          EncodeJet4Text(Utf8ToUtf16(o.name), Compression::kNone);
    }
    row[kCatalogType] = Fixed16(static_cast<uint16_t>(o.type));
    row[kCatalogDateCreate] = FixedDouble(kCreationDate);
    row[kCatalogDateUpdate] = FixedDouble(kCreationDate);
    row[kCatalogFlags] = Fixed32(o.flags);
    if (o.link != nullptr) {
      // Pointers to the optionals keep an absent value apart from an empty one: an absent value
      // leaves its column Null, an empty string is stored.
      const std::pair<size_t, const std::optional<std::string>*> cells[] = {
          {kCatalogDatabase, &o.link->database},
          {kCatalogConnect, &o.link->connect},
          {kCatalogForeignName, &o.link->foreign_name},
      };
      for (const auto& [column, value] : cells) {
        if (value->has_value()) {
          KESTROVA_ASSIGN_OR_RETURN(row[column], text(column, **value));
        }
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Pages are numbered by the order of the Allocate calls, so the order of the steps here fixes the
// layout of the file. Pages can be written in any order once they are allocated, which lets the
// header and definitions wait until their contents are known. Closing the file is left to the
// caller.
Status Write(const DatabaseModel& model, PageFile& file) {
  const FormatLayout& layout = LayoutFor(model.format);

  // These must be the first two allocations, to get pages 0 and 1.
  const uint32_t header_page = file.Allocate();
  const uint32_t global_map_page = file.Allocate();

  std::vector<PendingTable> tables;
  // The catalog is tables[0] throughout; the user tables start at index 1, in the model's order.
  tables.emplace_back();
  tables.back().layout = CatalogLayout(layout);
  for (const TableModel& table_model : model.tables) {
    KESTROVA_ASSIGN_OR_RETURN(TableLayout table,
                              LayOutUserTable(layout, table_model));
    tables.emplace_back();
    tables.back().layout = std::move(table);
    tables.back().model = &table_model;
  }

  // Reserve the definitions' pages; the catalog's comes first, at page 2.
  for (PendingTable& t : tables) {
    // A trial encoding that serves to measure the definition. Each long value column gets its
    // entry now, with zeros for the map places, so that the stream is as long as the final one.
    DefinitionFacts facts;
    for (const ColumnLayout& c : t.layout.columns) {
      if (c.long_value()) facts.long_value_maps.push_back({c.number, 0, 0});
    }
    facts.code_page = model.code_page;
    KESTROVA_ASSIGN_OR_RETURN(std::string stream,
                              EncodeTableDefinition(layout, t.layout, facts));
    const int count = DefinitionPageCount(layout, stream.size());
    for (int i = 0; i < count; ++i)
      t.definition_pages.push_back(file.Allocate());
    // This number serves as the table's id in the catalog and as the owner of its data pages, so
    // it must be set before either is made.
    t.layout.definition_page = t.definition_pages.front();
  }

  // The vector has its final size here. TableRows keeps a reference to t.layout, and adding a
  // table after this point could move the layouts and leave those references dangling.
  for (PendingTable& t : tables) {
    t.rows = std::make_unique<TableRows>(layout, file, t.layout);
    for (const ColumnLayout& c : t.layout.columns) {
      t.long_values.push_back(
          c.long_value() ? std::make_unique<LongValueColumn>(layout, file)
                         : nullptr);
    }
  }

  {
    KESTROVA_ASSIGN_OR_RETURN(auto catalog_rows,
                              CatalogRows(layout, model, tables, tables[0]));
    for (const auto& row : catalog_rows)
      KESTROVA_RETURN_IF_ERROR(tables[0].rows->Add(row));
    // The memo fields in the rows already point to long value pages, so the two kinds of page can
    // be flushed in either order.
    KESTROVA_RETURN_IF_ERROR(tables[0].rows->Flush());
    for (auto& lv : tables[0].long_values) {
      if (lv) KESTROVA_RETURN_IF_ERROR(lv->Flush());
    }
  }

  for (size_t n = 1; n < tables.size(); ++n) {
    PendingTable& t = tables[n];
    const TableModel& ts = *t.model;
    const int64_t count =
        ts.row_count > 0 ? ts.row_count : static_cast<int64_t>(ts.rows.size());
    // The count is kept in a uint32_t, so 4294967295 rows is the most a table can have.
    if (count > 0xFFFFFFFFll) return ModelError("too many rows in " + ts.name);
    for (int64_t i = 0; i < count; ++i) {
      std::vector<StoredValue> values;
      // Generated rows are made, stored and dropped one at a time, so a large table is never held
      // in memory whole.
      if (ts.row_count > 0) {
        const Row row = ts.row_at(i);
        KESTROVA_ASSIGN_OR_RETURN(values, StoreRow(layout, model, t, row, i));
      } else {
        KESTROVA_ASSIGN_OR_RETURN(values,
                                  StoreRow(layout, model, t, ts.rows[i], i));
      }
      // CheckModel has ruled out an index in both sets, so the order of the two tests does not
      // matter.
      const RowState state = ts.deleted_rows.count(i) != 0 ? RowState::kDeleted
                             : ts.overflow_rows.count(i) != 0
                                 ? RowState::kOverflow
                                 : RowState::kLive;
      KESTROVA_RETURN_IF_ERROR(t.rows->Add(values, state));
    }
    KESTROVA_RETURN_IF_ERROR(t.rows->Flush());
    for (auto& lv : t.long_values) {
      if (lv) KESTROVA_RETURN_IF_ERROR(lv->Flush());
    }
  }

  // The maps wait until the rows of every table are stored, since only then are the page lists
  // complete. One collector serves all the tables, so their map rows can share pages.
  UsageMapPages maps(layout, file);
  const std::vector<uint32_t> no_pages;
  for (PendingTable& t : tables) {
    DefinitionFacts facts;
    facts.code_page = model.code_page;
    facts.sort_order = model.sort_order;
    facts.row_count = t.rows->count();
    KESTROVA_ASSIGN_OR_RETURN(facts.used_pages, maps.Add(t.rows->pages()));
    // No page is listed as free, but the definition holds a pointer to a free map as well, so an
    // empty one is written.
    KESTROVA_ASSIGN_OR_RETURN(facts.free_pages, maps.Add(no_pages));
    for (size_t i = 0; i < t.layout.columns.size(); ++i) {
      // The maps are added in column order, the same order in which the trial encoding listed the
      // long value columns.
      if (!t.long_values[i]) continue;
      DefinitionFacts::LongValueMaps lv;
      lv.column = static_cast<int>(i);
      KESTROVA_ASSIGN_OR_RETURN(lv.used_pages,
                                maps.Add(t.long_values[i]->pages()));
      KESTROVA_ASSIGN_OR_RETURN(lv.free_pages, maps.Add(no_pages));
      facts.long_value_maps.push_back(lv);
    }
    KESTROVA_ASSIGN_OR_RETURN(std::string stream,
                              EncodeTableDefinition(layout, t.layout, facts));
    // The definition goes onto the pages reserved earlier, pages[i] to definition_pages[i], so it
    // must not need more pages than the trial encoding did.
    const std::vector<std::string> pages =
        SplitTableDefinition(layout, stream, t.definition_pages);
    for (size_t i = 0; i < pages.size(); ++i) {
      KESTROVA_RETURN_IF_ERROR(file.Write(t.definition_pages[i], pages[i]));
    }
  }
  // The definitions just written point into these pages, the last of which is still in memory.
  KESTROVA_RETURN_IF_ERROR(maps.Flush());

  {
    // The database's own map: every page so far.
    std::vector<uint32_t> all(file.page_count());
    // Page numbers start at 0 and have no gaps, so a count of 40 gives 0 to 39. Taking the count
    // any earlier would miss pages allocated for the tables' maps.
    for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
    KESTROVA_ASSIGN_OR_RETURN(std::string row,
                              WriteUsageMap(layout, all, file));
    DataPage page(layout, kGlobalMapOwner);
    page.Add(row);
    KESTROVA_RETURN_IF_ERROR(file.Write(global_map_page, page.bytes()));
  }

  KESTROVA_ASSIGN_OR_RETURN(std::string header, BuildHeaderPage(layout, model));
  return file.Write(header_page, header);
}

}  // namespace

// Checks the model, creates the file, fills it and closes it. A failure while filling or closing
// removes the file, and since creating it replaces what was at the path, the earlier file is then
// gone as well.
Status WriteDatabase(const DatabaseModel& model, const std::string& path) {
  KESTROVA_RETURN_IF_ERROR(CheckModel(model));
  const FormatLayout& layout = LayoutFor(model.format);
  // The limit becomes a number of whole pages, rounded down: 10000 bytes with 4096-byte pages
  // allow 2 pages.
  const int64_t max_size = model.max_file_size.value_or(layout.max_file_size);
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<PageFile> file,
      PageFile::Create(path, layout.page_size,
                       static_cast<uint32_t>(max_size / layout.page_size)));
  Status status = Write(model, *file);
  // A failure to close counts like a failed write, so the file is removed in that case too.
  if (status.ok()) status = file->Close();
  // A half-written file would only mislead a test.
  if (!status.ok()) unlink(path.c_str());
  return status;
}

}  // namespace kestrova::fixture
