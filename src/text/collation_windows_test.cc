// The Windows collator when LCMapStringEx fails or answers two lengths: 7
// when Windows ran out of memory, 3000 for any other failure or a second
// pass that wrote another length than the first measured; never a key in
// another order, a short key or text left unfolded. The call is faked
// (windows_nls_calls.h): Windows refuses it only in cases that cannot be
// brought about on purpose.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "text/collation.h"
#include "text/windows_nls_calls.h"

namespace kestrova {
namespace {

// One call of LCMapStringEx as the collator makes it.
enum class Pass {
  kWidthLength,  // LCMAP_FULLWIDTH, measuring
  kWidth,        // LCMAP_FULLWIDTH, into the measured buffer
  kKeyBuffer,    // the sort key into the collator's own buffer
  kKeyLength,    // the sort key, measuring
  kKey,          // the sort key, into the measured room
};

// What the faked call does at call number `fault_at` (from 1; 0: never).
enum class Fault { kFail, kOneMore, kOneLess };

std::vector<Pass> passes;
int fault_at = 0;
Fault fault = Fault::kFail;
DWORD fault_code = 0;

int WINAPI FakedLCMapStringEx(LPCWSTR locale, DWORD flags, LPCWSTR source,
                              int source_length, LPWSTR out, int out_size,
                              LPNLSVERSIONINFO version, LPVOID reserved,
                              LPARAM handle) {
  const bool after_length =
      !passes.empty() && passes.back() == Pass::kKeyLength;
  if (flags & LCMAP_FULLWIDTH) {
    passes.push_back(out ? Pass::kWidth : Pass::kWidthLength);
  } else if (!out) {
    passes.push_back(Pass::kKeyLength);
  } else {
    passes.push_back(after_length ? Pass::kKey : Pass::kKeyBuffer);
  }
  const bool faulty = static_cast<int>(passes.size()) == fault_at;
  if (faulty && fault == Fault::kFail) {
    SetLastError(fault_code);
    return 0;
  }
  const int size = ::LCMapStringEx(locale, flags, source, source_length, out,
                                   out_size, version, reserved, handle);
  if (!faulty || size <= 0) return size;
  // No error code with the wrong length (one less than one unit is 0).
  SetLastError(ERROR_SUCCESS);
  return fault == Fault::kOneMore ? size + 1 : size - 1;
}

class FakedNlsCalls {
 public:
  FakedNlsCalls(int at, Fault how, DWORD code)
      : saved_(ActiveWindowsNlsCalls()) {
    passes.clear();
    fault_at = at;
    fault = how;
    fault_code = code;
    ActiveWindowsNlsCalls().lc_map_string_ex = FakedLCMapStringEx;
  }
  ~FakedNlsCalls() { ActiveWindowsNlsCalls() = saved_; }

 private:
  WindowsNlsCalls saved_;
};

TEST(WindowsCollationTest, EveryFailedOrUnequalMappingIsAnError) {
  const std::string long_text(300, 'a');  // a key longer than 256 bytes
  const struct {
    const char* name;
    std::string text;  // empty: the key ForSortOrder makes
    std::vector<Pass> passes;
  } cases[] = {
      {"open", "", {Pass::kWidthLength, Pass::kWidth, Pass::kKeyBuffer}},
      {"short", "ab", {Pass::kKeyBuffer}},
      {"half-width",
       "ｶﾞｷ",
       {Pass::kWidthLength, Pass::kWidth, Pass::kKeyBuffer}},
      {"long", long_text, {Pass::kKeyBuffer, Pass::kKeyLength, Pass::kKey}},
      {"long half-width",
       "ｱ" + long_text,
       {Pass::kWidthLength, Pass::kWidth, Pass::kKeyBuffer, Pass::kKeyLength,
        Pass::kKey}},
  };
  const struct {
    Fault how;
    DWORD code;
    int number;
  } faults[] = {
      {Fault::kFail, ERROR_OUTOFMEMORY, 7},
      {Fault::kFail, ERROR_NOT_ENOUGH_MEMORY, 7},
      {Fault::kFail, ERROR_INVALID_PARAMETER, 3000},
      {Fault::kOneMore, 0, 3000},  // a measuring pass, one unit too many
      {Fault::kOneLess, 0, 3000},  // a second pass, one unit short
  };
  for (int sort_order : {1033, 1041}) {
    Result<std::unique_ptr<Collator>> collator =
        Collator::ForSortOrder(sort_order);
    ASSERT_TRUE(collator.ok()) << collator.error().description();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " " + std::to_string(sort_order));
      // Without a fault: the calls the table names, and the real key.
      std::string expected_key = "prefix";
      {
        FakedNlsCalls faked(0, Fault::kFail, 0);
        if (c.text.empty()) {
          ASSERT_TRUE(Collator::ForSortOrder(sort_order).ok());
        } else {
          ASSERT_TRUE((*collator)->AppendSortKey(c.text, &expected_key).ok());
        }
        ASSERT_EQ(passes, c.passes);
      }
      if (!c.text.empty()) {
        std::string key = "prefix";
        ASSERT_TRUE((*collator)->AppendSortKey(c.text, &key).ok());
        EXPECT_EQ(key, expected_key);
      }
      for (size_t at = 1; at <= c.passes.size(); ++at) {
        const Pass pass = c.passes[at - 1];
        const bool measuring =
            pass == Pass::kWidthLength || pass == Pass::kKeyLength;
        const bool measured = pass == Pass::kWidth || pass == Pass::kKey;
        for (const auto& f : faults) {
          if (f.how == Fault::kOneMore && !measuring) continue;
          if (f.how == Fault::kOneLess && !measured) continue;
          SCOPED_TRACE("call " + std::to_string(at) + " fault " +
                       std::to_string(static_cast<int>(f.how)) + " code " +
                       std::to_string(f.code));
          FakedNlsCalls faked(static_cast<int>(at), f.how, f.code);
          if (c.text.empty()) {
            Result<std::unique_ptr<Collator>> opened =
                Collator::ForSortOrder(sort_order);
            ASSERT_FALSE(opened.ok());
            EXPECT_EQ(opened.error().number(), f.number);
          } else {
            std::string key = "prefix";
            const Status status = (*collator)->AppendSortKey(c.text, &key);
            ASSERT_FALSE(status.ok());
            EXPECT_EQ(status.error().number(), f.number);
            EXPECT_EQ(key, "prefix");
          }
          // Nothing tried after the fault (a wrong measure is seen at the
          // pass that follows it).
          EXPECT_EQ(passes.size(), f.how == Fault::kOneMore ? at + 1 : at);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kestrova
