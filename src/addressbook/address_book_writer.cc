/*
 * Builds each line that carries a value in `encoded_`, already in code page 932, and hands it over
 * whole through EndLine; the fixed lines go straight to the file. EndLine does not clear the
 * buffer, so the record methods clear it before each line they build. An error returns at once and
 * may leave part of a record in the file, so Close is only for a book whose writes all succeeded.
 */
#include "addressbook/address_book_writer.h"

#include "text/ascii.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kNullWord = "Null";

// Appends a value's text with each CR LF, CR, LF and TAB turned into one
// space.
void AppendFlat(std::string_view text, std::string* out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Steps onto the LF while `c` still holds the CR, so the pair gives one space: "a\r\nb"
    // becomes "a b", but LF followed by CR gives two.
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    *out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
  }
}

}  // namespace

Result<AddressBookWriter> AddressBookWriter::Create(
    System& system, std::string_view file_name) {
  KESTROVA_ASSIGN_OR_RETURN(std::unique_ptr<ReplacementFile> file,
                            system.CreateReplacement(file_name));
  return AddressBookWriter(std::move(file));
}

Status AddressBookWriter::WriteGroupRecord(const FieldValue& group) {
  encoded_.clear();
  KESTROVA_RETURN_IF_ERROR(AppendLineValue(FieldValueView::Of(group)));
  KESTROVA_RETURN_IF_ERROR(EndLine());
  KESTROVA_RETURN_IF_ERROR(file_->Append("\t\r\n"));
  return file_->Append(kLineEnd);
}

Status AddressBookWriter::WriteMemberRecord(const MemberRow& member) {
  KESTROVA_ASSIGN_OR_RETURN(FieldValueView name, member.View("氏名"));
  KESTROVA_ASSIGN_OR_RETURN(FieldValueView group, member.View("グループ"));
  encoded_.clear();
  KESTROVA_RETURN_IF_ERROR(AppendInlineValue(name, &last_name_));
  encoded_ += "\t\t";
  KESTROVA_RETURN_IF_ERROR(AppendInlineValue(group, &last_group_));
  KESTROVA_RETURN_IF_ERROR(EndLine());
  KESTROVA_ASSIGN_OR_RETURN(FieldValueView address, member.View("アドレス"));
  encoded_.clear();
  KESTROVA_RETURN_IF_ERROR(AppendLineValue(address));
  KESTROVA_RETURN_IF_ERROR(EndLine());
  return file_->Append(kLineEnd);
}

Status AddressBookWriter::Close() { return file_->Commit(); }

Status AddressBookWriter::AppendText(std::string_view text,
                                     LastConverted* last) {
  // Printable ASCII, as addresses are, is the same in code page 932 and
  // has nothing to flatten.
  const size_t printable = PrintableAsciiPrefixLength(text);
  if (printable == text.size()) {
    encoded_ += text;
    return Status::Ok();
  }
  // Compares the text as it was passed in, before flattening, so a hit skips both the flattening
  // and the conversion.
  if (last != nullptr && last->held && last->text == text) {
    encoded_ += last->converted;
    return Status::Ok();
  }
  const size_t start = encoded_.size();
  // `text` may be pointed at `flat_` below, but the cache must be keyed by what the next caller
  // will pass.
  const std::string_view original = text;
  // The printable prefix holds no control characters, so the search starts after it.
  for (char c : text.substr(printable)) {
    if (static_cast<unsigned char>(c) < 0x20) {
      flat_.clear();
      AppendFlat(text, &flat_);
      text = flat_;
      break;
    }
  }
  // A failed conversion returns here, before the cache is touched, so `last` keeps its earlier
  // matching pair.
  KESTROVA_RETURN_IF_ERROR(AppendCodePage932(text, &encoded_));
  if (last != nullptr) {
    last->held = true;
    last->text.assign(original);
    // Copies from `start` on, because the line may already hold the name and the two TABs before
    // this value.
    last->converted.assign(encoded_, start);
  }
  return Status::Ok();
}

Status AddressBookWriter::AppendLineValue(FieldValueView value) {
  if (value.IsNull()) {
    encoded_ += kNullWord;
    return Status::Ok();
  }
  return AppendText(value.text());
}

Status AddressBookWriter::AppendInlineValue(FieldValueView value,
                                            LastConverted* last) {
  return value.IsNull() ? Status::Ok() : AppendText(value.text(), last);
}

Status AddressBookWriter::EndLine() {
  encoded_ += kLineEnd;
  return file_->Append(encoded_);
}

}  // namespace kestrova
