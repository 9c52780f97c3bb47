#include "engine/jet/link_failure.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "testing/japanese_text.h"

namespace kestrova::jet {
namespace {

// Each sentence of a linked table takes as many names as link_failure.h
// lists, every slot filled, under its number; the cause's reason follows
// only where the sentence tells of the cause.
TEST(LinkFailureTest, EverySentenceFillsItsSlotsUnderItsNumber) {
  const Error cause = MakeError(ErrorNumber::kFileInUse, "back.mdb", "理由。");
  const struct {
    LinkFailure failure;
    int number;
    size_t names;
    std::string tail;  // what the text ends with after the last name
  } kCases[] = {
      {LinkFailure::kFileNotFound, 3024, 2, ""},
      {LinkFailure::kInvalidPath, 3044, 2, "理由。"},
      {LinkFailure::kUnrecognizedFormat, 3343, 2, ""},
      {LinkFailure::kWrongPassword, 3031, 2, ""},
      {LinkFailure::kMissingPassword, 3031, 2, ""},
      {LinkFailure::kCannotOpen, 3045, 2,
       std::string(ErrorText(ErrorNumber::kFileInUse)) + "理由。"},
      {LinkFailure::kForeignTableMissing, 3078, 3, ""},
      {LinkFailure::kChainTooLong, 3078, 2, ""},
      {LinkFailure::kOdbcSource, 3151, 2, ""},
      {LinkFailure::kOdbcUnnamed, 3151, 1, ""},
      {LinkFailure::kDriver, 3170, 2, ""},
      {LinkFailure::kNoDriver, 3170, 1, ""},
  };
  const std::string_view names[] = {"《一》", "《二》", "《三》"};
  for (const auto& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.failure));
    const Error error =
        c.names == 1 ? MakeLinkError(c.failure, {names[0]}, &cause)
        : c.names == 2
            ? MakeLinkError(c.failure, {names[0], names[1]}, &cause)
            : MakeLinkError(c.failure, {names[0], names[1], names[2]}, &cause);
    EXPECT_EQ(error.number(), c.number);
    const std::string& text = error.description();
    test_support::ExpectJapanese(text);
    EXPECT_EQ(text.find('|'), std::string::npos) << text;
    size_t at = 0;
    for (size_t i = 0; i < c.names; ++i) {
      at = text.find(names[i], at);
      ASSERT_NE(at, std::string::npos) << names[i] << " in " << text;
    }
    EXPECT_EQ(text.find("理由。"),
              c.tail.empty() ? std::string::npos : text.size() - 9)
        << text;
    EXPECT_TRUE(text.ends_with(c.tail)) << text;
    EXPECT_EQ(error.reason(), "");
  }
}

}  // namespace
}  // namespace kestrova::jet
