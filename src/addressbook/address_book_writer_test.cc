/*
 * Drives an AddressBookWriter over a fake system in a temporary folder and compares its appends
 * with lines written out by hand or built by plain rules. Write() turns a group value or a member
 * into the matching record call, so a test can mix both kinds in one sequence. The recorded
 * appends show what each call wrote, while the folder shows what became of the book file: the
 * earlier one has to stay untouched until Close() succeeds.
 */
#include "addressbook/address_book_writer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "addressdb/testing/fake_database.h"
#include "platform/testing/fake_system.h"
#include "testing/test_files.h"
#include "testing/test_seed.h"
#include "text/codepage.h"

namespace kestrova {
namespace {

using test::FakeSystem;
using test_support::TempDir;

const std::string kBook(kAddressBookFileName);
const FieldValue kNull = FieldValue::Null();
FieldValue T(const char* text) { return FieldValue::Text(text); }

// Brace lists in the tests follow this order, while Write() lays the same values out with the
// address first.
struct Member {
  FieldValue name, group, address;
};
using Record = std::variant<FieldValue, Member>;  // a group, or a member

class AddressBookWriterTest : public ::testing::Test {
 protected:
  AddressBookWriterTest() : fake_(folder_.Utf8()) {
    EXPECT_TRUE(fake_.ChangeDirectory("program folder").ok());
  }

  Status Write(AddressBookWriter& book, const Record& record) {
    if (const auto* group = std::get_if<FieldValue>(&record)) {
      return book.WriteGroupRecord(*group);
    }
    const Member& m = std::get<Member>(record);
    // Declared before the row, because the row's recordset logs a Close when it is destroyed and
    // the log must still exist then.
    test::FakeLog log;
    // The columns stand in another order than on the writer's lines, with an extra one among them,
    // so a writer that read by position would fail.
    auto row =
        test::OneRowRecordset({{"アドレス", "グループ", "氏名", "備考"},
                               {{m.address, m.group, m.name, T("unused")}}},
                              &log);
    return book.WriteMemberRecord(MemberRow(*row));
  }

  TempDir folder_;
  FakeSystem fake_;
};

TEST_F(AddressBookWriterTest, WritesRecordsLineByLine) {
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::vector<std::string> lines;  // one write each
  };
  // A group record gives three lines: the name, a TAB, an empty line. A member also gives three:
  // name, two TABs and group; the address; an empty line. In the address 1 CR 2 LF 3 CR CR LF 4 LF
  // CR 5, one space follows 1 and 2 but two follow 3 and 4, since CR LF counts as one break and LF
  // CR as two.
  const Case cases[] = {
      {"nothing", {}, {}},
      {"one row",
       {T("G"), Member{T("N"), T("G"), T("A")}},
       {"G\r\n", "\t\r\n", "\r\n", "N\t\tG\r\n", "A\r\n", "\r\n"}},
      {"group named in its record and on each member line",
       {T("G1"), T("G2"), Member{T("a"), T("G1"), T("a@x")},
        Member{T("b"), T("G1"), T("b@x")}, Member{T("c"), T("G2"), T("c@x")}},
       {"G1\r\n", "\t\r\n", "\r\n", "G2\r\n", "\t\r\n", "\r\n", "a\t\tG1\r\n",
        "a@x\r\n", "\r\n", "b\t\tG1\r\n", "b@x\r\n", "\r\n", "c\t\tG2\r\n",
        "c@x\r\n", "\r\n"}},
      {"Japanese in code page 932",
       {T("営業部"), Member{T("山田 太郎"), T("営業部"), T("taro@example.jp")}},
       {"\x89\x63\x8b\xc6\x95\x94\r\n", "\t\r\n", "\r\n",
        "\x8e\x52\x93\x63\x20\x91\xbe\x98\x59\t\t\x89\x63\x8b\xc6\x95\x94\r\n",
        "taro@example.jp\r\n", "\r\n"}},
      {"Null alone on a line is the word, Null inside line 1 is nothing",
       {kNull, Member{kNull, T("G"), kNull}, Member{T("N"), kNull, T("A")},
        Member{kNull, kNull, T("")}},
       {"Null\r\n", "\t\r\n", "\r\n", "\t\tG\r\n", "Null\r\n", "\r\n",
        "N\t\t\r\n", "A\r\n", "\r\n", "\t\t\r\n", "\r\n", "\r\n"}},
      {"line breaks and TABs inside values become one space each",
       {T("a\tb\r\nc"),
        Member{T("x\ty"), T("p\r\nq"), T("1\r2\n3\r\r\n4\n\r5")}},
       {"a b c\r\n", "\t\r\n", "\r\n", "x y\t\tp q\r\n", "1 2 3  4  5\r\n",
        "\r\n"}},
      {"other characters stay as they are",
       {T(" \"q\",;\\ "), Member{T("  "), T("\x01"), T("<a@b>")}},
       {" \"q\",;\\ \r\n", "\t\r\n", "\r\n", "  \t\t\x01\r\n", "<a@b>\r\n",
        "\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fake_.appends.clear();
    // Written again for each case, as the case before has replaced the file with its own book.
    folder_.Write(kBook, "earlier book");
    Result<AddressBookWriter> book = AddressBookWriter::Create(fake_);
    ASSERT_TRUE(book.ok()) << book.error().ToString();
    for (const Record& record : c.records) {
      ASSERT_TRUE(Write(*book, record).ok());
    }
    EXPECT_EQ(folder_.Read(kBook), "earlier book");  // until Close
    // Compares append by append, so two lines joined in one append fail here even though the file
    // would read the same.
    EXPECT_THAT(fake_.appends, ::testing::ElementsAreArray(c.lines));
    ASSERT_TRUE(book->Close().ok());
    std::string all;
    for (const std::string& line : c.lines) all += line;
    EXPECT_EQ(folder_.Read(kBook), all);
    // No working file may remain beside the finished book.
    EXPECT_EQ(folder_.Listing(), kBook);
  }
}

// The writer's lines over generated values: each value made of pieces
// whose text on the line is written out beside them (each CR LF, CR, LF
// and TAB one space), the line converted as a whole. A CR piece is never
// followed by an LF piece: that pair is the CR LF piece. A member's name
// and group are often those of the member before, or each other's,
// as the writer keeps the last it converted of each.
TEST_F(AddressBookWriterTest, LinesOfGeneratedValuesMatchThePlainRules) {
  const test_support::TestSeed seed;
  std::mt19937_64 random(seed.value());
  const struct {
    std::string text;
    std::string on_the_line;
  } pieces[] = {{"a", "a"},
                {"taro.yamada@example.co.jp", "taro.yamada@example.co.jp"},
                {"Z9 ", "Z9 "},
                {"\t", " "},
                {"\r", " "},
                {"\n", " "},
                {"\r\n", " "},
                {"\x01", "\x01"},
                {"\x1F", "\x1F"},
                {"~\\", "~\\"},
                {"山田", "山田"},
                {"ｱｲ", "ｱｲ"},
                {"①", "①"},
                {"é", "é"},
                {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
                {"", ""}};
  // A value, and its text on a line of its own (alone) and on line 1.
  struct Generated {
    FieldValue value;
    std::string alone, inside;
  };
  auto generate = [&]() {
    if (random() % 6 == 0) return Generated{kNull, "Null", ""};
    std::string text, on_the_line;
    // Up to seven pieces; none at all gives an empty text, which is not Null and leaves its line
    // empty.
    for (size_t n = random() % 8; n > 0; --n) {
      size_t pick = random() % std::size(pieces);
      // An LF after a text ending in CR would make a CR LF, one space, where on_the_line had
      // counted two. Testing the end of the text and not the last pick also covers an empty piece
      // drawn in between.
      while (!text.empty() && text.back() == '\r' &&
             pieces[pick].text.starts_with('\n'))
        pick = random() % std::size(pieces);
      text += pieces[pick].text;
      on_the_line += pieces[pick].on_the_line;
    }
    return Generated{FieldValue::Text(text), on_the_line, on_the_line};
  };
  auto line = [](const std::string& utf8) {
    Result<std::string> bytes = EncodeCodePage932(utf8);
    EXPECT_TRUE(bytes.ok()) << utf8;
    return (bytes.ok() ? *bytes : std::string()) + "\r\n";
  };
  for (int book_number = 0; book_number < 50; ++book_number) {
    fake_.appends.clear();
    Result<AddressBookWriter> book = AddressBookWriter::Create(fake_);
    ASSERT_TRUE(book.ok());
    std::vector<std::string> expected;
    // Starting values, so that even the first member has a name and group to repeat.
    Generated last_name = generate(), last_group = generate();
    for (size_t n = random() % 30; n > 0; --n) {
      if (random() % 4 == 0) {
        const Generated group = generate();
        ASSERT_TRUE(Write(*book, group.value).ok());
        expected.insert(expected.end(), {line(group.alone), "\t\r\n", "\r\n"});
      } else {
        const Generated name = random() % 2 == 0 ? generate() : last_name;
        // About a third each: the name just chosen, a fresh value (half of the remaining two
        // thirds), or the group of the member before.
        const Generated group = random() % 3 == 0   ? name
                                : random() % 2 == 0 ? generate()
                                                    : last_group;
        const Generated address = generate();
        // Group records leave these two alone, so a member can repeat values across a group record
        // written in between.
        last_name = name;
        last_group = group;
        ASSERT_TRUE(
            Write(*book, Member{name.value, group.value, address.value}).ok());
        expected.insert(expected.end(),
                        {line(name.inside + "\t\t" + group.inside),
                         line(address.alone), "\r\n"});
      }
    }
    ASSERT_EQ(fake_.appends, expected);
  }
}

// The row has no アドレス column, so reading the address fails with 3265. The one append left behind
// shows that name and group were read and written first; a writer that looked up all its columns
// before writing would leave none.
TEST_F(AddressBookWriterTest, MemberLineOneIsWrittenBeforeTheAddressIsRead) {
  Result<AddressBookWriter> book = AddressBookWriter::Create(fake_);
  ASSERT_TRUE(book.ok());
  test::FakeLog log;
  auto row =
      test::OneRowRecordset({{"氏名", "グループ"}, {{T("N"), T("G")}}}, &log);
  Status status = book->WriteMemberRecord(MemberRow(*row));
  ASSERT_FALSE(status.ok());
  EXPECT_EQ(status.error().number(), 3265);
  EXPECT_THAT(fake_.appends, ::testing::ElementsAre("N\t\tG\r\n"));
}

TEST_F(AddressBookWriterTest, UnfinishedBookLeavesTheEarlierOne) {
  const struct {
    const char* what;
    // A group record takes three appends, so append 1 fails within the single record written
    // below.
    int failing_append;  // -1: none fails, the writer is dropped before Close
  } cases[] = {{"write fails", 1}, {"never closed", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder_.Write(kBook, "earlier book");
    fake_.failing_append = c.failing_append;
    fake_.appends.clear();
    {
      // The inner block destroys the writer before the folder is read, so the checks also cover
      // what its destruction does to the unfinished book.
      Result<AddressBookWriter> book = AddressBookWriter::Create(fake_);
      ASSERT_TRUE(book.ok());
      Status status = book->WriteGroupRecord(T("G"));
      if (c.failing_append >= 0) {
        ASSERT_FALSE(status.ok());
        EXPECT_EQ(status.error().number(), 61);
      }
    }
    EXPECT_EQ(folder_.Read(kBook), "earlier book");
    EXPECT_EQ(folder_.Listing(), kBook);
  }
}

}  // namespace
}  // namespace kestrova
