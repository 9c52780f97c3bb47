#include "engine/jet/jet_file.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "engine/jet/catalog.h"
#include "engine/jet/header.h"
#include "engine/jet/jet_table.h"
#include "engine/jet/link.h"

namespace kestrova::jet {

// What a JetFile is: the file's pages and header, its catalog, and the
// files its links led to.
class JetFileReader {
 public:
  JetFileReader(std::shared_ptr<FileState> file, RecordedFile* record,
                Catalog catalog, std::string path, LinkPathResolver link_path,
                FileOpener open_file, SecondLookPolicy second_look)
      : file_(std::move(file)),
        record_(record),
        catalog_(std::move(catalog)),
        path_(std::move(path)),
        link_path_(std::move(link_path)),
        open_file_(std::move(open_file)),
        second_look_(std::move(second_look)) {}

  JetVersion version() const { return file_->header.version; }
  int code_page() const { return file_->header.code_page; }
  int sort_order() const { return file_->header.sort_order; }

  Result<std::vector<std::string>> UserTableNames() {
    return catalog_.UserTableNames();
  }

  Result<std::vector<LinkedTable>> LinkedTables() {
    std::vector<LinkedTable> links;
    for (const CatalogEntry* entry : catalog_.Links()) {
      const LinkTarget target = ReadLinkTarget(*entry);
      links.push_back({entry->name, target.kind,
                       target.shown == kHiddenPath ? "" : target.shown,
                       entry->foreign_name});
    }
    return links;
  }

  void NameReadFailures(ReadFailureNames names) {
    file_->pages.NameReadFailures(names);
    names_ = std::move(names);
  }

  Error ChangeOrDamage(const Error& error) {
    if (error.number() != static_cast<int>(ErrorNumber::kDatabaseDamaged))
      return error;
    std::vector<JetFileReader*> readers;
    AddWithLinkedFiles(&readers);
    std::vector<LookedAtFile> looked;
    for (JetFileReader* reader : readers) {
      Error told = reader->file_->pages.ChangeOrDamage(error);
      if (told.number() != error.number()) return told;
      looked.push_back({reader->record_, reader->names_});
    }
    return SecondLook(error, looked, second_look_);
  }

  Result<std::unique_ptr<Table>> OpenTable(std::string_view name) {
    const CatalogEntry* entry = catalog_.FindTable(name);
    if (entry == nullptr)
      return MakeError(ErrorNumber::kInputTableNotFound, name);
    return OpenEntry(*entry, 0);
  }

 private:
  // The table of `entry`, following it if it is a link; `steps` links
  // have been followed to reach this file.
  Result<std::unique_ptr<Table>> OpenEntry(const CatalogEntry& entry,
                                           int steps);
  // This file and every linked file opened through it, into `readers`.
  void AddWithLinkedFiles(std::vector<JetFileReader*>* readers) {
    readers->push_back(this);
    for (auto& [key, linked] : linked_files_)
      linked->AddWithLinkedFiles(readers);
  }
  // The linked file at `resolved`, opened for the link `entry` unless it
  // is open already.
  Result<JetFileReader*> LinkedFile(const CatalogEntry& entry,
                                    const LinkTarget& target,
                                    const std::string& resolved);

  std::shared_ptr<FileState> file_;
  // The record of what file_'s pages read: the FileSource under them.
  RecordedFile* record_;
  ReadFailureNames names_;
  Catalog catalog_;
  std::string path_;  // as opened; "" for a file image
  LinkPathResolver link_path_;
  FileOpener open_file_;
  SecondLookPolicy second_look_;
  // The linked files opened so far, by path and password.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<JetFileReader>>
      linked_files_;
};

namespace {

Result<std::unique_ptr<JetFileReader>> OpenJetFileReader(
    std::unique_ptr<FileSource> source, const OpenOptions& options,
    std::string path) {
  // The first window of the file, read before the page size is known: the
  // header is in its first page, and the pages go on to be read from it.
  auto recorded = std::make_unique<RecordedFile>(std::move(source));
  RecordedFile* record = recorded.get();
  std::vector<uint8_t> first(static_cast<size_t>(
      std::min<uint64_t>(record->size(), PageFile::kWindowBytes)));
  KESTROVA_RETURN_IF_ERROR(record->ReadAt(0, first.size(), first.data()));
  KESTROVA_ASSIGN_OR_RETURN(
      Header header,
      ReadHeader(
          ByteView(first.data(), std::min<size_t>(first.size(), kJet4PageSize)),
          options.password));
  auto file = std::make_shared<FileState>(header, std::move(recorded));
  file->pages.AdoptFirstWindow(std::move(first));
  Result<Catalog> catalog = Catalog::Read(file);
  if (!catalog.ok()) {
    const Error told = file->pages.ChangeOrDamage(catalog.error());
    const LookedAtFile looked[] = {{record, {}}};
    return SecondLook(told, looked, options.second_look);
  }
  LinkPathResolver link_path =
      options.link_path ? options.link_path : LinkPathResolver(DefaultLinkPath);
  FileOpener open_file =
      options.open_file ? options.open_file : FileOpener(OpenSharedFile);
  return std::make_unique<JetFileReader>(
      std::move(file), record, std::move(*catalog), std::move(path),
      std::move(link_path), std::move(open_file), options.second_look);
}

}  // namespace

Result<std::unique_ptr<Table>> JetFileReader::OpenEntry(
    const CatalogEntry& entry, int steps) {
  if (!entry.is_link()) return OpenJetTable(file_, entry.name, entry.id);
  const LinkTarget target = ReadLinkTarget(entry);
  if (target.kind != LinkKind::kAccess)
    return UnreadLinkError(entry.name, target);
  if (steps == kMaxLinkSteps) return LinkChainTooLong(entry.name);

  auto resolved = link_path_(target.path, path_);
  const bool password_given = !target.password.empty();
  if (!resolved.ok()) {
    return LinkedFileError(resolved.error(), entry.name, target.shown, "",
                           password_given);
  }
  auto fail = [&](const Error& cause) {
    return LinkedFileError(cause, entry.name, target.shown, *resolved,
                           password_given);
  };

  Result<JetFileReader*> linked = LinkedFile(entry, target, *resolved);
  if (!linked.ok()) return fail(linked.error());

  const CatalogEntry* foreign =
      (*linked)->catalog_.FindTable(entry.foreign_name);
  if (foreign == nullptr) {
    return ForeignTableMissing(entry.name, entry.foreign_name, target.shown,
                               *resolved);
  }
  return (*linked)->OpenEntry(*foreign, steps + 1);
}

Result<JetFileReader*> JetFileReader::LinkedFile(const CatalogEntry& entry,
                                                 const LinkTarget& target,
                                                 const std::string& resolved) {
  auto key = std::make_pair(resolved, target.password);
  auto open = linked_files_.find(key);
  if (open != linked_files_.end()) return open->second.get();
  OpenOptions options;
  options.password = target.password;
  options.link_path = link_path_;
  options.open_file = open_file_;
  options.second_look = second_look_;
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<FileSource> source,
                            open_file_(resolved));
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<JetFileReader> linked,
      OpenJetFileReader(std::move(source), options, resolved));
  // A path that may not be shown is not shown by where it led either.
  if (target.shown == kHiddenPath) {
    linked->NameReadFailures({target.shown, entry.name, target.shown});
  } else {
    linked->NameReadFailures({resolved, entry.name, target.shown});
  }
  return linked_files_.emplace(std::move(key), std::move(linked))
      .first->second.get();
}

JetFile::JetFile(std::unique_ptr<JetFileReader> reader)
    : reader_(std::move(reader)) {}

JetFile::~JetFile() = default;

JetVersion JetFile::version() const { return reader_->version(); }
int JetFile::code_page() const { return reader_->code_page(); }
int JetFile::sort_order() const { return reader_->sort_order(); }

Result<std::vector<std::string>> JetFile::UserTableNames() {
  return reader_->UserTableNames();
}

Result<std::vector<LinkedTable>> JetFile::LinkedTables() {
  return reader_->LinkedTables();
}

Result<std::unique_ptr<Table>> JetFile::OpenTable(std::string_view name) {
  return reader_->OpenTable(name);
}

Error JetFile::ChangeOrDamage(const Error& error) {
  return reader_->ChangeOrDamage(error);
}

Result<std::unique_ptr<JetFile>> OpenJetFile(std::unique_ptr<FileSource> source,
                                             OpenOptions options) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<JetFileReader> database,
                            OpenJetFileReader(std::move(source), options, ""));
  return std::make_unique<JetFile>(std::move(database));
}

Result<std::unique_ptr<JetFile>> JetFile::Open(const std::string& path,
                                               OpenOptions options) {
  KESTROVA_ASSIGN_OR_RETURN(
      std::unique_ptr<FileSource> source,
      options.open_file ? options.open_file(path) : OpenSharedFile(path));
  auto database = OpenJetFileReader(std::move(source), options, path);
  // The reader below knows bytes, not names: a file that is damaged or
  // not a database is told of by its path, as Jet tells of it.
  if (!database.ok() &&
      (database.error().number() ==
           static_cast<int>(ErrorNumber::kDatabaseDamaged) ||
       database.error().number() ==
           static_cast<int>(ErrorNumber::kUnrecognizedFormat))) {
    return database.error().Named(path);
  }
  if (!database.ok()) return database.error();
  (*database)->NameReadFailures({path, "", ""});
  return std::make_unique<JetFile>(std::move(database).value());
}

}  // namespace kestrova::jet
