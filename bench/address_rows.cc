/*
 * Builds the rows of an address table as a pure function of seed, row index and shape, so a row
 * can be made alone, in whatever order, and comes out the same again. AddressModel wraps
 * AddressRow in a callback, and AddressRow assembles the five cells. Bench cells are picked by
 * hash from short tables and repeat, while the other shapes number every combination of name parts
 * and walk through those numbers without repeats. Each kind of cell hashes with its own stream
 * number, which keeps the columns independent of one another.
 */
#include "bench/address_rows.h"

#include <iterator>
#include <numeric>
#include <string>

namespace kestrova::bench {
namespace {

// A well-mixed 64-bit hash of (seed, index, stream).
uint64_t Draw(uint64_t seed, int64_t index, uint64_t stream) {
  // The stream number lands in the top byte, so streams must stay below 256. Streams 1 to 4 belong
  // to group, name, address and note, and 9 to the round offsets in Spread.
  uint64_t x = seed ^ (static_cast<uint64_t>(index) * 0x9E3779B97F4A7C15ULL) ^
               (stream << 56);
  // Multiplying carries a changed bit only upward, and the right shifts bring it back down, where
  // remainders such as h % 100 look. Each step can be undone, so for one seed and stream two
  // indexes never share a hash. Changing a constant here changes the rows of every seed.
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return x;
}

// N is deduced from the array, so a table can grow without touching its callers, though the rows
// drawn for a given seed then change. Callers pass h shifted by a different amount for each
// choice, or the choices would move together.
template <typename T, size_t N>
const T& Pick(const T (&items)[N], uint64_t h) {
  return items[h % N];
}

// ---- The benchmark's shape: few distinct values.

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

fixture::Cell BenchGroup(uint64_t seed, int64_t index) {
  const uint64_t h = Draw(seed, index, 1);
  // About 1 row in 100 is Null and 1 in 250 is empty. The two tests cannot both hold: h % 250 == 1
  // leaves 1 modulo 50, which no multiple of 100 does.
  if (h % 100 == 0) return std::monostate{};
  if (h % 250 == 1) return std::string();
  const auto& department = kDepartments[(h >> 8) % std::size(kDepartments)];
  // A department that lists one spelling twice, such as 経理部, gets it in two rows out of three.
  return std::string(department[(h >> 16) % 3]) + Pick(kSections, h >> 24);
}

// The tables give 17 * 12 = 204 plain names. A quarter of the rows add a number from 0 to 99 with
// no space before it, as in 山田 太郎42, for at most 204 * 101 = 20,604 different names however many
// rows there are.
fixture::Cell BenchName(uint64_t seed, int64_t index) {
  const uint64_t h = Draw(seed, index, 2);
  if (h % 500 == 0) return std::monostate{};
  if (h % 700 == 1) return std::string();
  return std::string(Pick(kFamily, h >> 8)) + " " + Pick(kGiven, h >> 16) +
         ((h >> 24) % 4 == 0 ? std::to_string((h >> 32) % 100) : "");
}

fixture::Cell BenchAddress(uint64_t seed, int64_t index) {
  const uint64_t h = Draw(seed, index, 3);
  if (h % 400 == 0) return std::monostate{};
  if (h % 600 == 1) return std::string();
  // The row index is part of the address, so unlike the groups and names these texts differ on
  // every row that has one.
  return "user" + std::to_string(index) + "@" + Pick(kDomains, h >> 8);
}

// Serves all three shapes, so a row's note depends on seed and index alone. Two rows in three are
// Null.
fixture::Cell Note(uint64_t seed, int64_t index) {
  const uint64_t h = Draw(seed, index, 4);
  if (h % 3 != 0) return std::monostate{};
  return std::string(Pick(kNotes, h >> 8));
}

// ---- The real list and the all-distinct shape.

// A text and how it reads in Latin letters (for the address).
struct Spelled {
  const char* text;
  const char* reading;
};

// clang-format off
// The family names met most often, each spelled once.
const Spelled kFamilies[] = {
    {"佐藤", "sato"}, {"鈴木", "suzuki"}, {"高橋", "takahashi"},
    {"田中", "tanaka"}, {"伊藤", "ito"}, {"渡辺", "watanabe"},
    {"山本", "yamamoto"}, {"中村", "nakamura"}, {"小林", "kobayashi"},
    {"加藤", "kato"}, {"吉田", "yoshida"}, {"山田", "yamada"},
    {"佐々木", "sasaki"}, {"山口", "yamaguchi"}, {"松本", "matsumoto"},
    {"井上", "inoue"}, {"木村", "kimura"}, {"林", "hayashi"},
    {"斎藤", "saito"}, {"清水", "shimizu"}, {"山崎", "yamazaki"},
    {"森", "mori"}, {"池田", "ikeda"}, {"橋本", "hashimoto"},
    {"阿部", "abe"}, {"石川", "ishikawa"}, {"山下", "yamashita"},
    {"中島", "nakajima"}, {"石井", "ishii"}, {"小川", "ogawa"},
    {"前田", "maeda"}, {"岡田", "okada"}, {"長谷川", "hasegawa"},
    {"藤田", "fujita"}, {"後藤", "goto"}, {"近藤", "kondo"},
    {"村上", "murakami"}, {"遠藤", "endo"}, {"青木", "aoki"},
    {"坂本", "sakamoto"}, {"斉藤", "saito"}, {"福田", "fukuda"},
    {"太田", "ota"}, {"西村", "nishimura"}, {"藤井", "fujii"},
    {"金子", "kaneko"}, {"岡本", "okamoto"}, {"藤原", "fujiwara"},
    {"中野", "nakano"}, {"三浦", "miura"}, {"原田", "harada"},
    {"中川", "nakagawa"}, {"松田", "matsuda"}, {"竹内", "takeuchi"},
    {"小野", "ono"}, {"田村", "tamura"}, {"中山", "nakayama"},
    {"和田", "wada"}, {"石田", "ishida"}, {"森田", "morita"},
    {"上田", "ueda"}, {"原", "hara"}, {"内田", "uchida"},
    {"柴田", "shibata"}, {"酒井", "sakai"}, {"宮崎", "miyazaki"},
    {"横山", "yokoyama"}, {"高木", "takagi"}, {"安藤", "ando"},
    {"宮本", "miyamoto"}, {"大野", "ono"}, {"小島", "kojima"},
    {"谷口", "taniguchi"}, {"今井", "imai"}, {"工藤", "kudo"},
    {"高田", "takada"}, {"増田", "masuda"}, {"丸山", "maruyama"},
    {"杉山", "sugiyama"}, {"村田", "murata"}, {"大塚", "otsuka"},
    {"新井", "arai"}, {"小山", "koyama"}, {"平野", "hirano"},
    {"藤本", "fujimoto"}, {"河野", "kono"}, {"上野", "ueno"},
    {"野口", "noguchi"}, {"武田", "takeda"}, {"松井", "matsui"},
    {"千葉", "chiba"}, {"岩崎", "iwasaki"}, {"菅原", "sugawara"},
    {"木下", "kinoshita"}, {"久保", "kubo"}, {"佐野", "sano"},
    {"野村", "nomura"}, {"松尾", "matsuo"}, {"市川", "ichikawa"},
    {"菊地", "kikuchi"},
};
// Given names are two or three characters, one from each list in turn
// (the third may be left out). Every entry is one character, so a name
// says which entries made it.
const Spelled kGivenFirst[] = {
    {"健", "ken"}, {"翔", "sho"}, {"大", "dai"}, {"優", "yu"},
    {"悠", "yu"}, {"陽", "haru"}, {"蓮", "ren"}, {"颯", "so"},
    {"樹", "itsu"}, {"直", "nao"}, {"拓", "taku"}, {"和", "kazu"},
    {"誠", "makoto"}, {"浩", "hiro"}, {"博", "hiro"}, {"隆", "taka"},
    {"真", "ma"}, {"美", "mi"}, {"結", "yu"}, {"愛", "ai"},
    {"花", "hana"}, {"咲", "saki"}, {"彩", "aya"}, {"千", "chi"},
    {"恵", "megu"}, {"智", "tomo"}, {"裕", "yu"}, {"光", "hika"},
    {"明", "aki"}, {"秀", "hide"}, {"達", "tatsu"}, {"正", "masa"},
    {"雅", "masa"}, {"康", "yasu"}, {"俊", "shun"}, {"修", "shu"},
    {"亮", "ryo"}, {"涼", "ryo"}, {"奈", "na"}, {"菜", "na"},
    {"里", "ri"}, {"沙", "sa"}, {"紗", "sa"}, {"由", "yu"},
    {"香", "ka"}, {"春", "haru"}, {"夏", "natsu"}, {"秋", "aki"},
    {"冬", "fuyu"}, {"雪", "yuki"}, {"早", "sa"}, {"友", "tomo"},
    {"信", "nobu"}, {"義", "yoshi"}, {"勇", "yu"}, {"武", "take"},
    {"文", "fumi"}, {"典", "nori"}, {"幸", "yuki"}, {"晴", "haru"},
};
const Spelled kGivenSecond[] = {
    {"太", "ta"}, {"子", "ko"}, {"斗", "to"}, {"人", "to"},
    {"也", "ya"}, {"介", "suke"}, {"輔", "suke"}, {"平", "hei"},
    {"彦", "hiko"}, {"男", "o"}, {"夫", "o"}, {"生", "o"},
    {"希", "ki"}, {"輝", "ki"}, {"樹", "ki"}, {"紀", "ki"},
    {"美", "mi"}, {"実", "mi"}, {"奈", "na"}, {"菜", "na"},
    {"乃", "no"}, {"代", "yo"}, {"世", "yo"}, {"江", "e"},
    {"恵", "e"}, {"絵", "e"}, {"香", "ka"}, {"佳", "ka"},
    {"花", "ka"}, {"華", "ka"}, {"里", "ri"}, {"理", "ri"},
    {"莉", "ri"}, {"衣", "i"}, {"依", "i"}, {"織", "ori"},
    {"音", "ne"}, {"穂", "ho"}, {"帆", "ho"}, {"歩", "ho"},
    {"羽", "ha"}, {"葉", "ha"}, {"郎", "ro"}, {"朗", "ro"},
    {"弘", "hiro"}, {"宏", "hiro"}, {"志", "shi"}, {"史", "shi"},
    {"司", "ji"}, {"治", "ji"}, {"二", "ji"}, {"吾", "go"},
    {"悟", "go"}, {"真", "ma"}, {"馬", "ma"}, {"磨", "ma"},
    {"央", "o"}, {"汰", "ta"}, {"多", "ta"}, {"一", "ichi"},
};
// The empty first entry is what makes a two-character name, so about one kanji name in twelve has
// no third character.
const Spelled kGivenThird[] = {
    {"", ""}, {"郎", "ro"}, {"子", "ko"}, {"美", "mi"}, {"奈", "na"},
    {"香", "ka"}, {"介", "suke"}, {"太", "ta"}, {"乃", "no"},
    {"也", "ya"}, {"花", "ka"}, {"恵", "e"},
};
// Given names in kana: two or three syllables, the third optional.
const Spelled kKana[] = {
    {"あ", "a"}, {"い", "i"}, {"う", "u"}, {"え", "e"}, {"か", "ka"},
    {"き", "ki"}, {"さ", "sa"}, {"し", "shi"}, {"す", "su"}, {"ち", "chi"},
    {"な", "na"}, {"は", "ha"}, {"ひ", "hi"}, {"ま", "ma"}, {"み", "mi"},
    {"め", "me"}, {"ゆ", "yu"}, {"よ", "yo"}, {"り", "ri"}, {"れ", "re"},
    {"わ", "wa"}, {"こ", "ko"}, {"そ", "so"}, {"と", "to"}, {"の", "no"},
    {"ほ", "ho"}, {"も", "mo"}, {"や", "ya"}, {"る", "ru"}, {"ろ", "ro"},
};
const Spelled kKanaThird[] = {
    {"", ""}, {"な", "na"}, {"こ", "ko"}, {"み", "mi"},
    {"か", "ka"}, {"え", "e"}, {"り", "ri"}, {"よ", "yo"},
};
// About 30 groups, the first ones larger, as in a company's list.
const char* const kRealGroups[] = {
    "営業部", "営業部 東京", "営業部 大阪", "総務部", "経理部", "開発部",
    "開発部 第二", "人事部", "製造部", "品質管理部", "購買部", "物流センター",
    "法務部", "広報部", "情報システム部", "企画部", "海外事業部", "研究所",
    "名古屋支店", "福岡支店", "札幌支店", "仙台営業所", "広島営業所",
    "取引先", "協力会社", "OB・OG", "顧問", "役員", "社外", "その他",
};
// For the all-distinct groups: a place, a department, a section number.
const char* const kPlaces[] = {
    "東京", "大阪", "名古屋", "福岡", "札幌", "仙台", "広島", "横浜",
    "神戸", "京都", "千葉", "埼玉", "静岡", "新潟", "金沢", "岡山",
    "熊本", "鹿児島", "那覇", "長野",
};
const char* const kDepartmentsAll[] = {
    "営業部", "総務部", "経理部", "開発部", "人事部", "製造部",
    "品質管理部", "購買部", "物流部", "法務部", "広報部", "情報システム部",
    "企画部", "海外事業部", "研究開発部", "技術部", "保守部", "調達部",
    "設計部", "生産管理部", "資材部", "検査部", "施設部", "安全衛生部",
    "監査部", "財務部", "経営企画部", "顧客サポート部", "マーケティング部",
    "デザイン部",
};
const char* const kRealDomains[] = {
    "example.co.jp", "example.com", "mail.example.ne.jp", "example.jp",
    "tokyo.example.co.jp", "osaka.example.co.jp", "example.or.jp",
    "example.ac.jp", "mobile.example.ne.jp", "example.net",
};
// clang-format on

constexpr uint64_t kKanjiGiven =
    std::size(kGivenFirst) * std::size(kGivenSecond) * std::size(kGivenThird);
// 30 * 30 * 8 = 7,200 names, counted twice below because each is written in both scripts. The
// kanji names come to 60 * 60 * 12 = 43,200.
constexpr uint64_t kKanaGiven =
    std::size(kKana) * std::size(kKana) * std::size(kKanaThird);
// A given name is in kanji, hiragana or katakana: every combination once.
constexpr uint64_t kGivenNames = kKanjiGiven + 2 * kKanaGiven;
// 100 families * 57,600 given names = 5,760,000. The test spells this number out for its windows
// around the round ends, so a table that changes length needs the test changed too.
constexpr uint64_t kNames = std::size(kFamilies) * kGivenNames;
constexpr uint64_t kGroupPlaces =
    std::size(kPlaces) * std::size(kDepartmentsAll);

// A multiplier prime to every size it scrambles (a prime larger than all).
constexpr uint64_t kScramble = 2654435761ULL;
// With a common factor, Spread would reach only some of the combinations and repeat them within a
// round. Every size handed to Spread needs such a check, which also catches an edit to the tables
// at compile time.
static_assert(std::gcd(kScramble, kNames) == 1);
static_assert(std::gcd(kScramble, kGroupPlaces) == 1);

// Spreads the indexes 0, 1, 2, ... over the combinations of a space of
// `size`: each run of `size` consecutive indexes (a round) meets every
// combination once, in an order that looks drawn at random. Returns the
// combination and the round.
struct Place {
  uint64_t combination;
  uint64_t round;
};
// Steps through the space by a fixed stride modulo size. For the 600 groups the stride is
// 2654435761 % 600 = 361, so from offset 0 the indexes 0, 1, 2 give 0, 361, 122. Index 600 begins
// round 1.
Place Spread(int64_t index, uint64_t size, uint64_t seed) {
  const uint64_t i = static_cast<uint64_t>(index);
  const uint64_t round = i / size;
  // Drawn once per round, so that a later round starts at another point of the cycle and the seed
  // changes the order.
  const uint64_t offset = Draw(seed, static_cast<int64_t>(round), 9) % size;
  // Both factors are below size, so the product stays under size squared, about 3.3e13 for the
  // names. A 64-bit overflow would break the one-to-one mapping.
  return {((i % size) * (kScramble % size) + offset) % size, round};
}

// Hiragana (U+3041..U+3096) to katakana, in UTF-8.
std::string Katakana(const std::string& hiragana) {
  // Every character must take three bytes in UTF-8, as all entries of kKana and kKanaThird do. The
  // code point is decoded because adding 0x60 can change the middle byte: あ (U+3042, E3 81 82)
  // becomes ア (U+30A2, E3 82 A2). The length never changes.
  std::string out = hiragana;
  for (size_t i = 0; i + 2 < out.size(); i += 3) {
    const unsigned c = (static_cast<unsigned char>(out[i]) & 0x0F) << 12 |
                       (static_cast<unsigned char>(out[i + 1]) & 0x3F) << 6 |
                       (static_cast<unsigned char>(out[i + 2]) & 0x3F);
    const unsigned k = c + 0x60;
    out[i] = static_cast<char>(0xE0 | (k >> 12));
    out[i + 1] = static_cast<char>(0x80 | ((k >> 6) & 0x3F));
    out[i + 2] = static_cast<char>(0x80 | (k & 0x3F));
  }
  return out;
}

// The name and its reading ("taro.yamada") of row `index`: a different
// name on every row.
struct Person {
  std::string name;
  std::string reading;
};
// Reads the combination as a number with mixed bases, the family being the lowest digit.
// Combination 6101 gives family 1, 鈴木, and given name 61. That splits into 61 % 60 = 1, 翔, then 1,
// 子, then 0, no third character: 鈴木 翔子, read shoko.suzuki.
Person DistinctPerson(uint64_t seed, int64_t index) {
  const Place place = Spread(index, kNames, seed);
  const Spelled& family = kFamilies[place.combination % std::size(kFamilies)];
  uint64_t given = place.combination / std::size(kFamilies);
  std::string text, reading;
  // Takes the lowest digit off given and adds that part to both text and reading, so the calls
  // must run in the order the parts are written.
  auto take = [&](const auto& list) {
    const Spelled& part = list[given % std::size(list)];
    given /= std::size(list);
    text += part.text;
    reading += part.reading;
  };
  // Given numbers 0 to 43,199 are kanji, the next 7,200 hiragana and the last 7,200 katakana.
  // Number 50,400 becomes 7,200 and then 0 after the two subtractions, which is ああ, turned into
  // アア.
  if (given < kKanjiGiven) {
    take(kGivenFirst);
    take(kGivenSecond);
    take(kGivenThird);
  } else {
    given -= kKanjiGiven;
    const bool katakana = given >= kKanaGiven;
    if (katakana) given -= kKanaGiven;
    take(kKana);
    take(kKana);
    take(kKanaThird);
    // Only the text is converted, so the hiragana and katakana forms of a name share one reading.
    if (katakana) text = Katakana(text);
  }
  Person person;
  person.name.append(family.text).append(" ").append(text);
  // The reading puts the given name first, the reverse of the name. It carries no round number and
  // is not unique: 斎藤 and 斉藤 are both saito.
  person.reading.append(reading).append(".").append(family.reading);
  // Past every combination, a number tells the same name apart.
  if (place.round > 0)
    person.name.append(" ").append(std::to_string(place.round + 1));
  return person;
}

// Uses the same stream and the same tests as BenchGroup, so for one seed the Null and empty groups
// fall on the same rows in both shapes.
fixture::Cell RealGroup(uint64_t seed, int64_t index) {
  const uint64_t h = Draw(seed, index, 1);
  if (h % 100 == 0) return std::monostate{};
  if (h % 250 == 1) return std::string();
  // Half the rows in the first eight groups, the rest over all of them.
  const uint64_t pick = h >> 8;
  // The lowest bit of pick chooses the branch and is shifted out before the group is chosen. Left
  // in, it would make pick % 8 even here and reach just four of the eight groups. The first eight
  // end up with 1/2 + 1/2 * 8/30, about 63% of the rows that have a text.
  return std::string(pick % 2 == 0 ? kRealGroups[(pick >> 1) % 8]
                                   : Pick(kRealGroups, pick >> 1));
}

// Never gives Null or an empty text, since either would repeat. Combination 45 in round 0 is place
// 45 % 20 = 5 and department 45 / 20 = 2, which makes 仙台経理部第1課. Each further round of 600 rows
// raises the section number.
fixture::Cell DistinctGroup(uint64_t seed, int64_t index) {
  // Names and groups both draw their offsets from stream 9, and the changed seed keeps those draws
  // apart.
  const Place place = Spread(index, kGroupPlaces, seed ^ 0x67726f7570ULL);
  return std::string(kPlaces[place.combination % std::size(kPlaces)]) +
         kDepartmentsAll[place.combination / std::size(kPlaces)] + "第" +
         std::to_string(place.round + 1) + "課";
}

fixture::Cell RealAddress(uint64_t seed, int64_t index,
                          const std::string& reading) {
  const uint64_t h = Draw(seed, index, 3);
  if (h % 400 == 0) return std::monostate{};
  if (h % 600 == 1) return std::string();
  std::string address = reading;
  // Two addresses in five get a number from 0 to 99 after the reading. Different people can still
  // share an address.
  if ((h >> 8) % 5 < 2) address += std::to_string((h >> 16) % 100);
  return address + "@" + Pick(kRealDomains, h >> 24);
}

}  // namespace

// The match is exact and case-sensitive. A new Shape needs a line here before it can be chosen by
// name.
std::optional<Shape> ShapeNamed(std::string_view name) {
  if (name == "bench") return Shape::kBench;
  if (name == "real") return Shape::kReal;
  if (name == "distinct") return Shape::kDistinct;
  return std::nullopt;
}

fixture::Row AddressRow(int64_t index, Shape shape, uint64_t seed) {
  // Rows are numbered from 1 in a 32-bit value, so the index has to stay below 2,147,483,647.
  const fixture::Cell number = static_cast<int32_t>(index + 1);
  if (shape == Shape::kBench) {
    return {BenchGroup(seed, index), BenchName(seed, index),
            BenchAddress(seed, index), number, Note(seed, index)};
  }
  // The person comes first because the address is built from the reading. Names and addresses are
  // identical in kReal and kDistinct, and only the group tells those shapes apart.
  Person person = DistinctPerson(seed, index);
  fixture::Cell address = RealAddress(seed, index, person.reading);
  return {shape == Shape::kReal ? RealGroup(seed, index)
                                : DistinctGroup(seed, index),
          std::move(person.name), std::move(address), number,
          Note(seed, index)};
}

fixture::DatabaseModel AddressModel(int64_t rows, bool jet3, Shape shape,
                                    uint64_t seed, int64_t first) {
  fixture::DatabaseModel model;
  model.format = jet3 ? fixture::Format::kJet3 : fixture::Format::kJet4;
  model.code_page = 932;
  model.sort_order = 1041;
  fixture::TableModel table;
  table.name = "ID_TABLE";
  // The order must match the cells AddressRow returns, which carry no column names. A longer entry
  // in the text tables has to fit these lengths.
  table.columns = {{"グループ", fixture::Kind::kText, 50},
                   {"氏名", fixture::Kind::kText, 50},
                   {"アドレス", fixture::Kind::kText, 100},
                   {"番号", fixture::Kind::kLong},
                   {"備考", fixture::Kind::kMemo}};
  table.row_count = rows;
  // Rows are made on request instead of being stored in the model. The captures are copies because
  // the callback outlives this call. With first = 1000, index 0 yields row 1000, whose 番号 is 1001.
  table.row_at = [shape, seed, first](int64_t index) {
    return AddressRow(first + index, shape, seed);
  };
  model.tables = {table};
  return model;
}

}  // namespace kestrova::bench
