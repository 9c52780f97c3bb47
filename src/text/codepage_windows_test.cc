// The Windows conversions when Windows refuses one: an internal error
// (3000) that names the code page and Windows' error code, never a text
// cut short or left out. The refusing call is faked
// (windows_codepage_calls.h).

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "text/codepage.h"
#include "text/windows_codepage_calls.h"

namespace kestrova {
namespace {

int WINAPI RefusingMultiByteToWideChar(UINT, DWORD, LPCCH, int, LPWSTR, int) {
  SetLastError(ERROR_NO_UNICODE_TRANSLATION);
  return 0;
}
int WINAPI RefusingWideCharToMultiByte(UINT, DWORD, LPCWCH, int, LPSTR, int,
                                       LPCCH, LPBOOL) {
  SetLastError(ERROR_INVALID_PARAMETER);
  return 0;
}

class RefusedConversions {
 public:
  RefusedConversions() : saved_(ActiveWindowsCodePageCalls()) {
    ActiveWindowsCodePageCalls().multi_byte_to_wide_char =
        RefusingMultiByteToWideChar;
    ActiveWindowsCodePageCalls().wide_char_to_multi_byte =
        RefusingWideCharToMultiByte;
  }
  ~RefusedConversions() { ActiveWindowsCodePageCalls() = saved_; }

 private:
  WindowsCodePageCalls saved_;
};

TEST(WindowsCodePageTest, RefusedConversionIsAnInternalError) {
  // Each text takes the whole-text path: code page 1252 has no tables, a
  // byte that is no character of code page 932 is not in them, nor is a
  // character beyond the BMP.
  const std::string refused_decode =
      " の文字列を変換できません (Windows のエラー " +
      std::to_string(ERROR_NO_UNICODE_TRANSLATION) + ")。";
  {
    RefusedConversions refused;
    const struct {
      int code_page;
      std::string bytes;
    } decodes[] = {{1252, "caf\xE9"}, {932, "a\x82"}};
    for (const auto& d : decodes) {
      SCOPED_TRACE(d.code_page);
      const Result<std::string> decoded = DecodeCodePage(d.code_page, d.bytes);
      ASSERT_FALSE(decoded.ok());
      EXPECT_EQ(decoded.error().number(), 3000);
      EXPECT_EQ(decoded.error().description(),
                "内部エラーです。コード ページ " + std::to_string(d.code_page) +
                    refused_decode);
    }
    std::string out = "<";
    const Status encoded = AppendCodePage932("a\xF0\x9F\x98\x80", &out);
    ASSERT_FALSE(encoded.ok());
    EXPECT_EQ(encoded.error().number(), 3000);
    EXPECT_EQ(encoded.error().description(),
              "内部エラーです。コード ページ 932 の文字列を変換できません "
              "(Windows のエラー " +
                  std::to_string(ERROR_INVALID_PARAMETER) + ")。");
    EXPECT_EQ(out, "<");
    // ASCII and what the tables already hold need no call.
    EXPECT_EQ(*DecodeCodePage(1252, "plain"), "plain");
  }
  // Windows' own calls again.
  EXPECT_EQ(*DecodeCodePage(1252, "caf\xE9"), "caf\xC3\xA9");
  std::string out = "<";
  ASSERT_TRUE(AppendCodePage932("a\xF0\x9F\x98\x80", &out).ok());
  EXPECT_EQ(out, "<a??");
}

}  // namespace
}  // namespace kestrova
