#include "bench/address_rows.h"

#include <iterator>
#include <string>

namespace kestrova::bench {
namespace {

constexpr uint64_t kSeed = 0x4b657374726f7661ULL;  // "Kestrova"

// A well-mixed 64-bit hash of (seed, index, stream).
uint64_t Draw(int64_t index, uint64_t stream) {
  uint64_t x = kSeed ^ (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL) ^
               (stream << 56);
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

template <typename T, size_t N>
const T& Pick(const T (&items)[N], uint64_t h) {
  return items[h % N];
}

// Departments, each with the spellings a list gathers over the years.
// clang-format off
const char* const kDepartments[][3] = {
    {"営業部", "ｴｲｷﾞｮｳﾌﾞ", "エイギョウブ"},
    {"総務部", "ｿｳﾑ", "そうむ"},
    {"経理部", "経理部", "ｹｲﾘ"},
    {"開発部", "カイハツ", "ｶｲﾊﾂ"},
    {"人事部", "人事部", "ジンジ"},
    {"製造部", "製造部", "ｾｲｿﾞｳ"},
    {"品質管理", "品質管理", "ﾋﾝｼﾂ"},
    {"Sales", "SALES", "ｓａｌｅｓ"},
    {"Support", "support", "ＳＵＰＰＯＲＴ"},
    {"IT-Desk", "it-desk", "ＩＴ－Ｄｅｓｋ"},
};
const char* const kSections[] = {"1課", "2課", "3課", "１課", "第一係",
                                 "第二係", "東京", "大阪", "名古屋", "福岡"};
const char* const kFamily[] = {"山田", "佐藤", "鈴木", "高橋", "田中",
                               "渡辺", "伊藤", "中村", "小林", "加藤",
                               "吉田", "山本", "さとう", "ヤマダ", "ｽｽﾞｷ",
                               "Smith", "Tanaka"};
const char* const kGiven[] = {"太郎", "花子", "一郎", "美咲", "健",
                              "さくら", "翔太", "陽菜", "ゆうき", "ﾀﾛｳ",
                              "John", "Emi"};
const char* const kDomains[] = {"example.co.jp", "example.com",
                                "mail.example.ne.jp", "branch.example.jp"};
const char* const kNotes[] = {
    "取引先担当", "年賀状送付先", "2019年異動", "休職中",
    "代表電話から転送", "Newsletter", "連絡は午後のみ",
    "旧姓: 佐々木。部署変更の連絡を受けたら住所録も直すこと。"};
// clang-format on

fixture::Cell Group(int64_t index) {
  const uint64_t h = Draw(index, 1);
  if (h % 100 == 0) return std::monostate{};
  if (h % 250 == 1) return std::string();
  const auto& department = kDepartments[(h >> 8) % std::size(kDepartments)];
  return std::string(department[(h >> 16) % 3]) + Pick(kSections, h >> 24);
}

fixture::Cell Name(int64_t index) {
  const uint64_t h = Draw(index, 2);
  if (h % 500 == 0) return std::monostate{};
  if (h % 700 == 1) return std::string();
  return std::string(Pick(kFamily, h >> 8)) + " " + Pick(kGiven, h >> 16) +
         ((h >> 24) % 4 == 0 ? std::to_string((h >> 32) % 100) : "");
}

fixture::Cell Address(int64_t index) {
  const uint64_t h = Draw(index, 3);
  if (h % 400 == 0) return std::monostate{};
  if (h % 600 == 1) return std::string();
  return "user" + std::to_string(index) + "@" + Pick(kDomains, h >> 8);
}

fixture::Cell Note(int64_t index) {
  const uint64_t h = Draw(index, 4);
  if (h % 3 != 0) return std::monostate{};
  return std::string(Pick(kNotes, h >> 8));
}

}  // namespace

fixture::Row AddressRow(int64_t index) {
  return {Group(index), Name(index), Address(index),
          static_cast<int32_t>(index + 1), Note(index)};
}

fixture::DatabaseModel AddressModel(int64_t rows, bool jet3) {
  fixture::DatabaseModel model;
  model.format = jet3 ? fixture::Format::kJet3 : fixture::Format::kJet4;
  model.code_page = 932;
  model.sort_order = 1041;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  table.columns = {{"グループ", fixture::Kind::kText, 50},
                   {"氏名", fixture::Kind::kText, 50},
                   {"アドレス", fixture::Kind::kText, 100},
                   {"番号", fixture::Kind::kLong},
                   {"備考", fixture::Kind::kMemo}};
  table.row_count = rows;
  table.row_at = AddressRow;
  model.tables = {table};
  return model;
}

}  // namespace kestrova::bench
