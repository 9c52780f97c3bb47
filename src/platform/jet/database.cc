/*
 * Opens a Jet database from a path or a byte source and then answers for its tables. The path
 * route opens the file and hands it to OpenJetFile, which reads the header, builds the shared page
 * state from it and reads the catalog through that state, so the order of these steps is fixed.
 * Table lookups then go to the catalog and pass the same state on.
 */
#include "platform/jet/database.h"

#include <algorithm>
#include <vector>

#include "platform/jet/catalog.h"
#include "platform/jet/header.h"
#include "platform/jet/jet_table.h"

namespace kestrova::jet {
namespace {

class JetDatabase : public JetFile {
 public:
  JetDatabase(std::shared_ptr<FileState> file, Catalog catalog)
      : file_(std::move(file)), catalog_(std::move(catalog)) {}

  JetVersion version() const override { return file_->header.version; }
  int code_page() const override { return file_->header.code_page; }
  int sort_order() const override { return file_->header.sort_order; }

  Result<std::vector<std::string>> UserTableNames() override {
    return catalog_.UserTableNames();
  }

  Result<std::unique_ptr<Table>> OpenTable(std::string_view name) override {
    const CatalogEntry* entry = catalog_.FindTable(name);
    if (entry == nullptr)
      return MakeError(ErrorNumber::kInputTableNotFound, name);
    // Passes the catalog's spelling of the name, which may differ from the caller's in letter
    // case, and a share of the file state.
    return OpenJetTable(file_, entry->name, entry->id);
  }

 private:
  std::shared_ptr<FileState> file_;
  Catalog catalog_;
};

}  // namespace

Result<std::unique_ptr<JetFile>> OpenJetFile(
    std::unique_ptr<FileSource> source) {
  // The page size depends on the header, so a fixed first stretch is read, cut to the file's size:
  // a 100-byte file gives a 100-byte buffer, and ReadHeader, not ReadAt, judges the short input.
  std::vector<uint8_t> first(
      static_cast<size_t>(std::min<uint64_t>(source->size(), kJet4PageSize)));
  KESTROVA_RETURN_IF_ERROR(source->ReadAt(0, first.size(), first.data()));
  KESTROVA_ASSIGN_OR_RETURN(Header header, ReadHeader(ByteView(first)));
  auto file = std::make_shared<FileState>(header, std::move(source));
  KESTROVA_ASSIGN_OR_RETURN(Catalog catalog, Catalog::Read(file));
  return std::unique_ptr<JetFile>(
      std::make_unique<JetDatabase>(std::move(file), std::move(catalog)));
}

Result<std::unique_ptr<JetFile>> JetFile::Open(const std::string& path) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<FileSource> source,
                            OpenSharedFile(path));
  auto file = OpenJetFile(std::move(source));
  // The reader below knows bytes, not names: a file that is damaged or
  // not a database is told of by its path, as Jet tells of it.
  if (!file.ok() && (file.error().number() ==
                         static_cast<int>(ErrorNumber::kDatabaseDamaged) ||
                     file.error().number() ==
                         static_cast<int>(ErrorNumber::kUnrecognizedFormat))) {
    return file.error().Named(path);
  }
  return file;
}

}  // namespace kestrova::jet
