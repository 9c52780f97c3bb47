// The Windows conversions when Windows refuses one, or when a text is too
// long for one call: an internal error (3000) that names the code page and
// Windows' error code, never a text cut short or left out. The refusing
// call and the limit of one call are faked (windows_codepage_calls.h).

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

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

// Windows' own calls, counted: how many were made and the longest count
// of units one was given.
struct CallLog {
  int calls = 0;
  int longest = 0;
  void Saw(int units) {
    ++calls;
    longest = std::max(longest, units);
  }
};
CallLog call_log;

int WINAPI CountedMultiByteToWideChar(UINT code_page, DWORD flags, LPCCH in,
                                      int in_length, LPWSTR out,
                                      int out_length) {
  call_log.Saw(in_length);
  return ::MultiByteToWideChar(code_page, flags, in, in_length, out,
                               out_length);
}
int WINAPI CountedWideCharToMultiByte(UINT code_page, DWORD flags, LPCWCH in,
                                      int in_length, LPSTR out, int out_length,
                                      LPCCH fallback, LPBOOL used_fallback) {
  call_log.Saw(in_length);
  return ::WideCharToMultiByte(code_page, flags, in, in_length, out, out_length,
                               fallback, used_fallback);
}

// The calls counted, each given at most `max_units` units.
class LimitedConversions {
 public:
  explicit LimitedConversions(size_t max_units)
      : saved_(ActiveWindowsCodePageCalls()) {
    call_log = CallLog();
    ActiveWindowsCodePageCalls().multi_byte_to_wide_char =
        CountedMultiByteToWideChar;
    ActiveWindowsCodePageCalls().wide_char_to_multi_byte =
        CountedWideCharToMultiByte;
    ActiveWindowsCodePageCalls().max_units = max_units;
  }
  ~LimitedConversions() { ActiveWindowsCodePageCalls() = saved_; }

 private:
  WindowsCodePageCalls saved_;
};

TEST(WindowsCodePageTest, TextLongerThanOneCallTakesIsRefusedUncalled) {
  // Each text takes the whole-text path (see above), with `units` units in
  // the call: bytes for a decode, UTF-16 units (not bytes, not code points)
  // for an encode. At the limit the text is converted as without one; one
  // unit over it, no call is made, nothing is written, and the run ends
  // with 3000.
  const struct {
    bool decode;
    int code_page;
    std::string text;
    int units;
  } cases[] = {
      {true, 1252, "caf\xE9", 4},
      {true, 932, "a\x82", 2},
      {true, 932, "\xB1\x82\xA2\x82\xA4\x82", 6},  // ｱいう and a lead byte
      {false, 932, "a\xF0\x9F\x98\x80", 3},        // a😀
      {false, 932, "\xE3\x81\x82\xF0\x9F\x98\x80\xF0\x9F\x98\x81", 5},
  };
  const std::string too_long = " の文字列を変換できません (Windows のエラー " +
                               std::to_string(ERROR_INSUFFICIENT_BUFFER) +
                               ")。";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Without a limit of our own: what the program gives.
    std::string whole = "<";
    if (c.decode) {
      whole += *DecodeCodePage(c.code_page, c.text);
    } else {
      ASSERT_TRUE(AppendCodePage932(c.text, &whole).ok());
    }
    {
      LimitedConversions limited(static_cast<size_t>(c.units));
      std::string out = "<";
      if (c.decode) {
        const Result<std::string> decoded = DecodeCodePage(c.code_page, c.text);
        ASSERT_TRUE(decoded.ok()) << decoded.error().description();
        out += *decoded;
      } else {
        ASSERT_TRUE(AppendCodePage932(c.text, &out).ok());
      }
      EXPECT_EQ(out, whole);
      EXPECT_GT(call_log.calls, 0);
      EXPECT_EQ(call_log.longest, c.units);
    }
    {
      LimitedConversions limited(static_cast<size_t>(c.units - 1));
      std::string out = "<";
      Error error = MakeError(ErrorNumber::kInternalFault, {}, "");
      if (c.decode) {
        const Result<std::string> decoded = DecodeCodePage(c.code_page, c.text);
        ASSERT_FALSE(decoded.ok());
        error = decoded.error();
      } else {
        const Status encoded = AppendCodePage932(c.text, &out);
        ASSERT_FALSE(encoded.ok());
        error = encoded.error();
      }
      EXPECT_EQ(error.number(), 3000);
      EXPECT_EQ(error.description(), "内部エラーです。コード ページ " +
                                         std::to_string(c.code_page) +
                                         too_long);
      EXPECT_EQ(out, "<");
      EXPECT_EQ(call_log.calls, 0);
    }
  }
}

}  // namespace
}  // namespace kestrova
