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
"""

import subprocess

from tests.e2e.scenarios import scenario
from tests.e2e.support import Failure, check, check_equal, copy_file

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
#   - a trailing full-width space ("abc　").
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
