"""The engine's text order on Windows against its order on Linux: the same
queries over the same database, run by the native mdbdump and by the
cross-built mdbdump.exe under Wine, must give the same rows, byte for byte.

The Windows build orders text by the platform's sort keys, the Linux build
by ICU on a folded text (src/text/collation.h): the cases
below are the ones the two are meant to agree on. Each group holds
spellings that are one text to Jet (DISTINCT folds them); different groups
are different texts. Besides the two outputs being equal, the groups are
checked on each: DISTINCT keeps one row per group, the one first in table
order, and ORDER BY keeps every group together.

A second scenario orders some 2,000 short texts with every kind of kana
mark (ー ｰ ゝ ゞ ヽ ヾ 々, voiced marks in every form) under both sort orders,
and requires each pair of texts that the two builds order differently to
be one of the differences collation.h lists for them.
"""

import subprocess
import unicodedata

from scenarios import scenario
from support import Failure, check, check_equal, copy_file

FOLDER = r"C:\collation"

# Groups of spellings that are the same text. Left out, as known
# differences between the platforms (collation.h lists them); under Wine
# each of these gives a different order or DISTINCT:
#   - カア beside カー (native カー < カア, Wine カア < カー), so no text here
#     has ア after a kana with the sound mark's vowel;
#   - punctuation among itself (native co-op < co'op, Wine co'op < co-op)
#     and dash-like characters other than U+002D (Wine ignores U+2010 as it
#     ignores "-": native ab‐c < abc, Wine abc < ab‐c);
#   - ヷ against わ゙ and U+F91D against 欄 U+6B04 (one text natively, two
#     under Wine);
#   - a trailing full-width space ("abc　");
#   - the kana marks' own differences (the second scenario's subject).
COMMON_GROUPS = [
    # case and width of Latin letters and digits; trailing spaces
    ["abc", "ABC", "ａｂｃ", "ＡＢＣ", "Abc  "],
    [" abc"],
    ["abd"],
    ["123", "１２３"],
    ["13"],
    ["2", "２"],
    # hyphen and apostrophe: ignored but for a tie
    ["coop"], ["co-op"], ["cop"],
    ["its"], ["it's"], ["itt"],
    # kana type, width, voiced and semi-voiced marks
    ["か", "カ", "ｶ"],
    ["が", "ガ", "ｶﾞ"],
    ["は", "ハ", "ﾊ"],
    ["ば", "バ", "ﾊﾞ"],
    ["ぱ", "パ", "ﾊﾟ"],
    ["う", "ウ", "ｳ"],
    ["ゔ", "ヴ", "ｳﾞ"],
    # small kana
    ["つ", "ツ", "ﾂ"],
    ["っ", "ッ", "ｯ"],
    ["や", "ヤ", "ﾔ"],
    ["ゃ", "ャ", "ｬ"],
    ["きや", "キヤ"],
    ["きゃ", "キャ", "ｷｬ"],
    # the prolonged sound mark, full and half width
    ["かー", "カー", "ｶｰ"],
    ["かい", "カイ", "ｶｲ"],
    # mixed Latin, kana and kanji
    ["やまだ", "ヤマダ", "ﾔﾏﾀﾞ"],
    ["abcかな", "ABCカナ", "ａｂｃｶﾅ"],
    ["山田が", "山田ガ", "山田ｶﾞ"],
    ["山田 太郎"],
    ["山田太郎"],
]

# Kanji of JIS level 1 (by reading: 亜 first, 腕 last) and level 2 (弌
# first, 熙 last).
KANJI_GROUPS = [["亜"], ["伊"], ["宇"], ["腕"], ["弌"], ["丐"], ["熙"]]

NULLS = 2

QUERIES = [
    ("ORDER BY", "SELECT 番号, 文字 FROM 照合 ORDER BY 文字, 番号"),
    ("ORDER BY DESC", "SELECT 番号, 文字 FROM 照合 ORDER BY 文字 DESC, 番号"),
    ("DISTINCT", "SELECT DISTINCT 文字 FROM 照合"),
]

SORT_ORDERS = [("Japanese", 1041, COMMON_GROUPS + KANJI_GROUPS),
               ("General", 1033, COMMON_GROUPS + KANJI_GROUPS)]


def table_rows(groups):
    """The rows (number, text) in table order: the groups' spellings dealt
    out round by round, every other group's spellings in reverse, so that
    the first spelling in table order is not always the plainest; Null
    among them. Also the group of each row's text (None for Null)."""
    spellings = [g if i % 2 == 0 else list(reversed(g)) for i, g in enumerate(groups)]
    rows, group_of = [], {}
    for round_index in range(max(len(s) for s in spellings)):
        if round_index < NULLS:
            rows.append(None)
        for index, group in enumerate(spellings):
            if round_index < len(group):
                rows.append(group[round_index])
                group_of[group[round_index]] = index
    numbered = [("%03d" % (n + 1), text) for n, text in enumerate(rows)]
    return numbered, group_of


def parse(output, what):
    try:
        text = output.decode("utf-8")
    except UnicodeDecodeError:
        raise Failure("%s: output is not UTF-8: %r" % (what, output[:200]))
    check(text == "" or text.endswith("\n"), "%s: last line unfinished" % what)
    return [line.split("\t") for line in text.split("\n")[:-1]]


def field(value):
    return None if value == r"\N" else value


def check_groups(label, rows, group_of, lines):
    """What must hold on either platform for these groups."""
    first_spelling = {}
    for _, text in rows:
        if text is not None:
            first_spelling.setdefault(group_of[text], text)
    if label == "DISTINCT":
        texts = [field(line[0]) for line in lines]
        check_equal(sorted(texts, key=lambda t: (t is not None, t or "")),
                    [None] + sorted(first_spelling.values()),
                    "DISTINCT: one row per group, its first spelling in table order")
        return
    check_equal(sorted(line[0] for line in lines), sorted(n for n, _ in rows),
                label + ": every row once")
    texts = [field(line[1]) for line in lines]
    nulls = [i for i, t in enumerate(texts) if t is None]
    expected_nulls = (list(range(NULLS)) if label == "ORDER BY"
                      else list(range(len(texts) - NULLS, len(texts))))
    check_equal(nulls, expected_nulls, label + ": rows of Null")
    seen, previous = set(), None
    for text in texts:
        group = None if text is None else group_of[text]
        if group != previous:
            check(group not in seen, "%s: the group of %r is split: %r" % (
                label, text, texts))
            seen.add(group)
            previous = group


def run_native(ctx, database, sql):
    process = subprocess.run([ctx.tools.mdbdump, str(database), "--sql", sql],
                             capture_output=True, timeout=60)
    check(process.returncode == 0, "native mdbdump failed (%d): %s" % (
        process.returncode, process.stderr.decode("utf-8", "replace")))
    return process.stdout


def run_windows(ctx, windows_database, sql, name):
    # The prefix's own Wine loader with C:\ paths; the console output goes
    # to files, never pipes (Wine's own processes inherit them and outlive
    # the run).
    slot = ctx.slot
    out_path = slot.root / (name + ".out")
    err_path = slot.root / (name + ".err")
    with open(out_path, "wb") as out, open(err_path, "wb") as err:
        process = subprocess.Popen(
            [slot.wine, FOLDER + r"\mdbdump.exe", windows_database, "--sql", sql],
            env=slot.env, stdin=subprocess.DEVNULL, stdout=out, stderr=err)
        try:
            status = process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            raise Failure("mdbdump.exe did not end within 60 s")
    check(status == 0, "mdbdump.exe under Wine failed (%s): %s" % (
        status, err_path.read_bytes().decode("utf-8", "replace")))
    return out_path.read_bytes()


def describe_difference(native, windows):
    lines = ["  %-4s %-20s %s" % ("line", "native", "windows")]
    for i in range(max(len(native), len(windows))):
        a = "\t".join(native[i]) if i < len(native) else "-"
        b = "\t".join(windows[i]) if i < len(windows) else "-"
        lines.append("%s %4d %-20s %s" % ("*" if a != b else " ", i + 1, a, b))
    return "\n".join(lines)


@scenario("collation: mdbdump.exe under Wine orders and folds text as the native build")
def collation_matches_native(ctx):
    unix_folder = ctx.path(FOLDER)
    unix_folder.mkdir(parents=True, exist_ok=True)
    copy_file(ctx.tools.mdbdump_exe, unix_folder / "mdbdump.exe")
    problems = []
    for label, sort_order, groups in SORT_ORDERS:
        rows, group_of = table_rows(groups)
        database = ctx.tools.databases.make(
            ("番号", "文字"), rows, table="照合",
            options=("--jet4", "--sort-order", str(sort_order)))
        copy_file(database, unix_folder / ("%d.mdb" % sort_order))
        windows_database = "%s\\%d.mdb" % (FOLDER, sort_order)
        for index, (query_label, sql) in enumerate(QUERIES):
            what = "%s (%d), %s" % (label, sort_order, query_label)
            native = parse(run_native(ctx, database, sql), what + ", native")
            windows = parse(run_windows(ctx, windows_database, sql,
                                        "collation%d-%d" % (sort_order, index)),
                            what + ", Wine")
            if native != windows:
                problems.append("%s: the outputs differ\n%s" % (
                    what, describe_difference(native, windows)))
                continue
            try:
                check_groups(query_label, rows, group_of, native)
            except Failure as failure:
                problems.append("%s: %s" % (what, failure))
    if problems:
        raise Failure("\n".join(problems))


# ---- kana marks: every difference between the builds is a listed one -------
#
# Texts built from kana of every vowel, type, width and size, digits, letters,
# a kanji and spaces, each alone, in pairs, and with every kind of kana mark
# before, after and between them. Both builds order them under each sort
# order; every pair of texts whose order (before, same, after) differs
# between the two must be one of the differences collation.h lists, and each
# listed difference must still be seen (else the list is out of date).

MARK_BASES = ["か", "カ", "ｶ", "が", "ｶﾞ", "き", "く", "ケ", "こ", "あ", "ア", "ｱ",
              "ぁ", "ゃ", "っ", "ん", "ン", "ぱ", "ヴ", "0", "０", "1", "a", "Ａ",
              "山", " ", "\u3000"]
MARKS = ["ー", "ｰ", "ゝ", "ゞ", "ヽ", "ヾ", "々", "゛", "゜", "ﾞ", "ﾟ", "\u3099",
         "\u309a"]
PROLONGED = {"ー", "ｰ"}
ITERATION = {"ゝ": False, "ヽ": False, "ゞ": True, "ヾ": True}
VOICED_MARKS = {"゛", "゜", "\u3099", "\u309a"}
HALFWIDTH_VOICED_MARKS = {"ﾞ", "ﾟ"}


def mark_texts():
    texts = set(MARKS)
    for base in MARK_BASES:
        texts.add(base)
        for other in MARK_BASES:
            texts.add(base + other)
        for mark in MARKS:
            texts.update((base + mark, mark + base, base + mark + "0",
                          base + mark + "か"))
    # A trailing U+0020 would make two spellings of one text; those are
    # the first scenario's subject.
    return sorted(t for t in texts if not t.endswith(" "))


def is_kana(c):
    return ("\u3041" <= c <= "\u3096" or "\u30a1" <= c <= "\u30fa"
            or "\uff66" <= c <= "\uff9d")


def is_halfwidth_kana(c):
    return "\uff66" <= c <= "\uff9d"


VOWEL_ROWS = {"あ": "あかさたなはまやらわがざだばぱぁゃゎ",
              "い": "いきしちにひみりぎじぢびぴぃ",
              "う": "うくすつぬふむゆるぐずづぶぷぅゅっゔ",
              "え": "えけせてねへめれげぜでべぺぇ",
              "お": "おこそとのほもよろをごぞどぼぽぉょ"}
VOWEL_OF = {kana: vowel for vowel, row in VOWEL_ROWS.items() for kana in row}
SMALL_KANA = dict(zip("ぁぃぅぇぉゃゅょっゎ", "あいうえおやゆよつわ"))


def folded(text):
    """The text with width, kana type and kana size folded (what decides
    the order before the marks' own tie weights)."""
    out = []
    for c in unicodedata.normalize("NFKC", text):
        if "\u30a1" <= c <= "\u30f6" or c in "ヽヾ":
            c = chr(ord(c) - 0x60)
        out.append(SMALL_KANA.get(c, c))
    return "".join(out)


def spelled_out(text):
    """The text with each ー and iteration mark after a kana written as the
    kana it stands for, folded: two texts with a mark that give the same
    text here differ only in the marks' tie weights."""
    out = ""
    for c in folded(text):
        previous = out[-1] if out else ""
        if c == "ー" and previous in VOWEL_OF:
            c = VOWEL_OF[previous]
        elif c in "ゝゞ" and is_kana(previous):
            c = unicodedata.normalize(
                "NFC", unicodedata.normalize("NFD", previous)[0]
                + ("\u3099" if c == "ゞ" else ""))
        out += c
    return out


def mark_features(text):
    """Which of the listed differences a text takes part in."""
    features = set()
    for i, c in enumerate(text):
        previous = text[i - 1] if i else ""
        if c in PROLONGED or c in ITERATION:
            if not is_kana(previous):
                features.add("mark after no kana")
            elif c in PROLONGED and previous in "んンﾝ":
                features.add("ー after ん")
            else:
                features.add("mark after a kana")
        elif c == "々":
            features.add("々")
        elif c in VOICED_MARKS or (c in HALFWIDTH_VOICED_MARKS
                                   and not is_halfwidth_kana(previous)):
            features.add("voiced mark on its own")
    return features


# The differences collation.h lists for these texts, each with a test of
# whether it explains the different order of a pair of texts.
MARK_DIFFERENCES = [
    ("ー and the iteration marks after a kana: the tie with the kana they "
     "stand for (native カー < カア, かゝ < かか; Wine the reverse)",
     lambda x, y, fx, fy: ("mark after a kana" in fx | fy
                           and spelled_out(x) == spelled_out(y))),
    ("ー after ん (native: a mark of its own, んー < ん0; Wine: ん repeated, "
     "んん < んー)",
     lambda x, y, fx, fy: "ー after ん" in fx | fy),
    ("ー and the iteration marks after no kana (native: marks of their own "
     "before digits, 0ゝ < 0ゞ < 0ー; Wine: one weight for all, 0ゝ = 0ー, "
     "and alone after every kanji)",
     lambda x, y, fx, fy: "mark after no kana" in fx | fy),
    ("々 (native: a mark of its own before digits, 々 < 0; Wine: the "
     "character before it repeated, alone after every kanji)",
     lambda x, y, fx, fy: "々" in fx | fy),
    ("the voiced marks ゛ ゜ and U+3099 U+309A, and ﾞ ﾟ after no half-width "
     "kana, which fold to ゛ ゜ (native: ゛ a mark of its own, ' ゛0' < ' 0', "
     "and U+3099 joins the kana before it, か\u3099 = が; Wine: all four "
     "voice the character before them, ' 0' < ' ゛0', か\u3099 = か゛)",
     lambda x, y, fx, fy: "voiced mark on its own" in fx | fy),
]


def relation_of(lines):
    """For mdbdump's lines of the two queries (ascending, descending; each
    line number TAB text), a function giving -1, 0 or 1 as row i's text
    sorts before, with or after row j's (i before j in number order): rows
    that sort together keep their number order both ways, others reverse."""
    up = {line[0]: place for place, line in enumerate(lines[0])}
    down = {line[0]: place for place, line in enumerate(lines[1])}

    def relation(i, j):
        ascending_first, descending_first = up[i] < up[j], down[i] < down[j]
        if ascending_first == descending_first:
            check(ascending_first, "rows %s and %s sort together but out of "
                  "number order" % (i, j))
            return 0
        return -1 if ascending_first else 1
    return relation


def explain_differences(text_of, numbers, native, windows):
    """Counts of the pairs that each listed difference explains, and the
    pairs that none does."""
    features = {number: mark_features(text_of[number]) for number in numbers}
    counts, unexplained = [0] * len(MARK_DIFFERENCES), []
    for a, i in enumerate(numbers):
        for j in numbers[a + 1:]:
            n, w = native(i, j), windows(i, j)
            if n == w:
                continue
            x, y = text_of[i], text_of[j]
            for k, (_, explains) in enumerate(MARK_DIFFERENCES):
                if explains(x, y, features[i], features[j]):
                    counts[k] += 1
                    break
            else:
                unexplained.append("%r %s %r natively, %s under Wine" % (
                    x, "<=>"[n + 1], y, "<=>"[w + 1]))
    return counts, unexplained


@scenario("collation: kana marks order alike on both builds but for the listed differences")
def kana_marks_match_native(ctx):
    unix_folder = ctx.path(FOLDER)
    unix_folder.mkdir(parents=True, exist_ok=True)
    copy_file(ctx.tools.mdbdump_exe, unix_folder / "mdbdump.exe")
    texts = mark_texts()
    rows = [("%04d" % (n + 1), text) for n, text in enumerate(texts)]
    text_of = dict(rows)
    numbers = [number for number, _ in rows]
    queries = ["SELECT 番号, 文字 FROM 照合 ORDER BY 文字, 番号",
               "SELECT 番号, 文字 FROM 照合 ORDER BY 文字 DESC, 番号"]
    problems, seen, report = [], set(), []
    for label, sort_order in (("Japanese", 1041), ("General", 1033)):
        database = ctx.tools.databases.make(
            ("番号", "文字"), rows, table="照合",
            options=("--jet4", "--sort-order", str(sort_order)))
        copy_file(database, unix_folder / ("marks%d.mdb" % sort_order))
        windows_database = "%s\\marks%d.mdb" % (FOLDER, sort_order)
        native, windows = [], []
        for index, sql in enumerate(queries):
            what = "%s (%d), query %d" % (label, sort_order, index + 1)
            native.append(parse(run_native(ctx, database, sql), what + ", native"))
            windows.append(parse(run_windows(ctx, windows_database, sql,
                                             "marks%d-%d" % (sort_order, index)),
                                 what + ", Wine"))
        counts, unexplained = explain_differences(
            text_of, numbers, relation_of(native), relation_of(windows))
        seen.update(k for k, count in enumerate(counts) if count)
        report.append("%s (%d): %d texts, %d pairs ordered differently: %s" % (
            label, sort_order, len(texts), sum(counts) + len(unexplained),
            ", ".join(str(c) for c in counts)))
        if unexplained:
            problems.append("%s (%d): %d pairs differ in no listed way, "
                            "for example:\n  %s" % (
                                label, sort_order, len(unexplained),
                                "\n  ".join(unexplained[:20])))
    for k, (name, _) in enumerate(MARK_DIFFERENCES):
        if k not in seen:
            problems.append("listed but no longer seen: " + name)
    print("\n".join(report))
    if problems:
        raise Failure("\n".join(problems))
