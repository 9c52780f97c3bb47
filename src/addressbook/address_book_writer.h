// AddressBookWriter: the mail client's address book "常用アドレス.adr",
// written in the current directory.
//
// The file, in code page 932 without a byte-order mark, is a sequence of
// three-line records, every line ended by CR LF (0D 0A):
//
//   group record   line 1  the group name
//                  line 2  one TAB (09)
//                  line 3  empty
//   member record  line 1  full name, TAB, TAB, group name
//                  line 2  mail address
//                  line 3  empty
//
// A Null value that fills a line alone is written as the word "Null"; a
// Null name or group in a member's first line adds nothing, the two TABs
// stand regardless. Inside a value each CR LF, CR, LF and TAB is written as
// one space, so that a value can never break the three-line layout or
// shift the fields of a line. Anything else is written as it is.
//
// The book is written under a temporary name and put in place of any
// earlier book by Close(), after its last line; a writer destroyed
// without a successful Close() leaves the earlier book as it was. Each
// line is handed to the file (ReplacementFile::Append) as soon as it is
// made.

#ifndef KESTROVA_ADDRESSBOOK_ADDRESS_BOOK_WRITER_H_
#define KESTROVA_ADDRESSBOOK_ADDRESS_BOOK_WRITER_H_

#include <memory>
#include <string>
#include <string_view>

#include "addressdb/field_value.h"
#include "addressdb/member_row.h"
#include "base/error.h"
#include "platform/system.h"

namespace kestrova {

inline constexpr std::string_view kAddressBookFileName = "常用アドレス.adr";

class AddressBookWriter {
 public:
  // Starts a new book named `file_name` (the program's book in the
  // current directory unless told otherwise). Fails, before anything is
  // written, when an earlier book could not be replaced (read-only, held
  // open by another program) or the folder cannot be written.
  static Result<AddressBookWriter> Create(
      System& system, std::string_view file_name = kAddressBookFileName);

  AddressBookWriter(AddressBookWriter&&) = default;
  AddressBookWriter& operator=(AddressBookWriter&&) = default;

  Status WriteGroupRecord(const FieldValue& group);

  // Reads 氏名 and グループ and writes line 1, then reads アドレス and
  // writes line 2, then line 3.
  Status WriteMemberRecord(const MemberRow& member);

  // Completes the book on disk in place of any earlier one.
  Status Close();

 private:
  explicit AddressBookWriter(std::unique_ptr<ReplacementFile> file)
      : file_(std::move(file)) {}

  // Each appends to the line being made: a value's text, flattened and
  // in code page 932; a value that fills the line alone (Null as the
  // word); a value inside a member's first line (Null as nothing).
  // A text that needs converting, with what it became: the members come
  // grouped, so a member's group, and often its name, is the one before.
  struct LastConverted {
    bool held = false;
    std::string text;
    std::string converted;
  };

  // `last`, when given, is reused when it holds `text`, else made over.
  Status AppendText(std::string_view text, LastConverted* last = nullptr);
  Status AppendLineValue(FieldValueView value);
  Status AppendInlineValue(FieldValueView value, LastConverted* last);
  // Ends the line with CR LF and hands it to the file in one write.
  Status EndLine();

  std::unique_ptr<ReplacementFile> file_;
  std::string encoded_;  // the line being made, in code page 932
  std::string flat_;     // a value with its line breaks and TABs flattened
  LastConverted last_name_, last_group_;
};

}  // namespace kestrova

#endif  // KESTROVA_ADDRESSBOOK_ADDRESS_BOOK_WRITER_H_
