#include "addressbook/address_book_writer.h"

#include "platform/text/codepage.h"

namespace kestrova {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNullWord = "Null";

// Appends a value's text with each CR LF, CR, LF and TAB turned into one
// space.
void AppendFlat(std::string_view text, std::string* out) {
  size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) >= 0x20)
    ++first;
  if (first == text.size()) {
    out->append(text);
    return;
  }
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    *out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
}

// Appends a value that fills a line alone.
void AppendLineValue(const FieldValue& value, std::string* out) {
  if (value.IsNull()) {
    out->append(kNullWord);
  } else {
    AppendFlat(value.text(), out);
  }
}

// Appends a value inside a member's first line.
void AppendInlineValue(const FieldValue& value, std::string* out) {
  if (!value.IsNull()) AppendFlat(value.text(), out);
}

}  // namespace

Result<AddressBookWriter> AddressBookWriter::Create(
    System& system, std::string_view file_name) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<ReplacementFile> file,
                            system.CreateReplacement(file_name));
  return AddressBookWriter(std::move(file));
}

Status AddressBookWriter::WriteGroupRecord(const FieldValue& group) {
  line_.clear();
  AppendLineValue(group, &line_);
  KESTROVA_RETURN_IF_ERROR(WriteLine(line_));
  KESTROVA_RETURN_IF_ERROR(WriteLine("\t"));
  return WriteLine("");
}

Status AddressBookWriter::WriteMemberRecord(const MemberRow& member) {
  KESTROVA_ASSIGN_OR_RETURN(FieldValue name, member.Value("氏名"));
  KESTROVA_ASSIGN_OR_RETURN(FieldValue group, member.Value("グループ"));
  line_.clear();
  AppendInlineValue(name, &line_);
  line_ += "\t\t";
  AppendInlineValue(group, &line_);
  KESTROVA_RETURN_IF_ERROR(WriteLine(line_));
  KESTROVA_ASSIGN_OR_RETURN(FieldValue address, member.Value("アドレス"));
  line_.clear();
  AppendLineValue(address, &line_);
  KESTROVA_RETURN_IF_ERROR(WriteLine(line_));
  return WriteLine("");
}

Status AddressBookWriter::Close() { return file_->Commit(); }

Status AddressBookWriter::WriteLine(std::string_view text) {
  encoded_.clear();
  KESTROVA_RETURN_IF_ERROR(AppendCodePage932(text, &encoded_));
  encoded_ += kLineEnd;
  return file_->Append(encoded_);
}

}  // namespace kestrova
