#include "addressbook/address_book_writer.h"

#include "platform/text/codepage.h"

namespace kestrova {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNullWord = "Null";

// A value's text with each CR LF, CR, LF and TAB turned into one space.
std::string FlattenText(std::string_view text) {
  std::string flat;
  flat.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    flat += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
  return flat;
}

// A value that fills a line alone.
std::string LineValue(const FieldValue& value) {
  return value.IsNull() ? std::string(kNullWord) : FlattenText(value.text());
}

// A value inside a member's first line.
std::string InlineValue(const FieldValue& value) {
  return value.IsNull() ? std::string() : FlattenText(value.text());
}

}  // namespace

Result<AddressBookWriter> AddressBookWriter::Create(System& system,
                                                   std::string_view file_name) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<ReplacementFile> file,
                            system.CreateReplacement(file_name));
  return AddressBookWriter(std::move(file));
}

Status AddressBookWriter::WriteGroupRecord(const FieldValue& group) {
  KESTROVA_RETURN_IF_ERROR(WriteLine(LineValue(group)));
  KESTROVA_RETURN_IF_ERROR(WriteLine("\t"));
  return WriteLine("");
}

Status AddressBookWriter::WriteMemberRecord(const MemberRow& member) {
  KESTROVA_ASSIGN_OR_RETURN(FieldValue name, member.Value("氏名"));
  KESTROVA_ASSIGN_OR_RETURN(FieldValue group, member.Value("グループ"));
  KESTROVA_RETURN_IF_ERROR(
      WriteLine(InlineValue(name) + "\t\t" + InlineValue(group)));
  KESTROVA_ASSIGN_OR_RETURN(FieldValue address, member.Value("アドレス"));
  KESTROVA_RETURN_IF_ERROR(WriteLine(LineValue(address)));
  return WriteLine("");
}

Status AddressBookWriter::Close() { return file_->Commit(); }

Status AddressBookWriter::WriteLine(std::string_view text) {
  KESTROVA_ASSIGN_OR_RETURN(std::string line, EncodeCodePage932(text));
  line += kLineEnd;
  return file_->Append(line);
}

}  // namespace kestrova
