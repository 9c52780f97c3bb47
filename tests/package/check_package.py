#!/usr/bin/env python3
"""Checks a package that scripts/package.sh made.

  check_package.py ZIP EXE

EXE is the i686 Kestrova.exe the package must hold. Checks that the zip
holds exactly Kestrova.exe, README-ja.txt and SHA256SUMS under ASCII names;
that the executable is EXE and an i686 one; that SHA256SUMS, inside and
beside the zip, gives the right digests; that the read-me is what Notepad
on Windows 7 shows right (UTF-16LE with its byte order mark, CR LF lines,
lines that fit 80 columns of a Japanese font and break between words, no
Markdown left) and says what a user needs: each notice in a box of its own
that holds the program's text (as the Wine scenarios see the program show
it, tests/e2e/support.py) and nothing else, every error number the program
can report and no other (in numeric order, each with what to do), and each
step the clerk must not skip, in its place and
in the order the clerk meets them, from unblocking the zip to the check in
EdMax, with the administrator's part at the end; in the terms Windows and
Access show (フォルダー, フィールド, レコード) outside the quoted texts
of the program, and in Japanese that does not read as translated; and that
the English part of docs/windows-user.md names the same error numbers.
Prints each problem; exits 1 when there is any.

readme_problems() checks a read-me's text alone; check_package_test.py
runs it on the text docs/windows-user.md gives, and on spoilt copies.
"""

import hashlib
import pathlib
import re
import sys
import unicodedata
import zipfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
sys.dont_write_bytecode = True
import pe  # noqa: E402
import support  # noqa: E402
from sha256sums import parse_sums  # noqa: E402

NAMES = ["Kestrova.exe", "README-ja.txt", "SHA256SUMS"]
# Numbers of the program's errors that Kestrova.exe cannot report:
# its two queries are fixed and well-formed, and its passes never read a
# field past the last row.
NOT_MET_BY_USERS = {3021, 3075, 3093, 3129, 3131, 3138, 3141, 3142}
MAX_COLUMNS = 80  # Notepad wraps no line by default
BOX_INDENT = "    "
BOX_RULE = re.compile(r"^    -{20,}$")
# Wordings that read as translated, and what the read-me says instead.
TRANSLATED = {
    "数えません": "認識されません",
    "記録": "行、レコード",
    "動く Windows": "動作環境、必要なもの",
    "自分で読みます": "Kestrova.exe だけで読み取れます",
    "読みません": "対応していません",
    "出ることのある番号": "番号ごとの対処",
    "読むアクセス許可": "開くアクセス許可",
    "Windows の呼び出し": "Windows の機能",
    "予期しない結果が返され": "想定外の応答があった",
    "人自身": "そのレコードの人",
    "気付": "検出する",
    "準備が整っていない": "表示されることがあります",
    "配布パッケージ": "zip ファイルの中身",
}
# Words of the prose that differ from what Windows and Access show, or
# from the read-me's own usage: a pattern, and what to write instead. Only the program's own texts (the boxes,
# and their titles and lines quoted in 「」) keep the short フォルダ.
WINDOWS_TERMS = [
    (r"フォルダ(?!ー)", "フォルダー"),
    (r"欄", "フィールド"),
    (r"列名|列「|の列|列が", "フィールド、フィールド名"),
    (r"すべての行|行数|空の行|その行|行の多い|不要な行|の行を", "レコード"),
    (r"住所録", "アドレス一覧"),
    (r"メール ソフト", "メールソフト"),
    (r"システム管理者", "管理者（パソコンを管理している人）"),
    (r"管理者の権限を求める画面が表示されます", "表示されることがあります"),
    (r"できた 常用アドレス|した 常用アドレス", "「常用アドレス.adr」"),
]
# The steps the clerk must not skip: each numbered step's heading (as the
# read-me gives them, in this order) and what it must say. The quoted
# names are the buttons and screens of Windows, Access and EdMax.
STEPS = [
    ("■ 0. ", ["［プロパティ］", "［許可する］", "［ブロックの解除］", "［すべて展開］",
               "ウイルス対策ソフト", "「Windows によって PC が保護されました」",
               "［詳細情報］", "［実行］", "スマート アプリ コントロール", "メール システム"]),
    ("■ 1. ", ["［ファイル名拡張子］", "［登録されている拡張子は表示しない］",
               "日本語入力をオフ", "全角", "［新規作成］→［フォルダー］",
               "C:\\A_NEW\\KESTROVA"]),
    ("■ 2. ", ["［新規作成］→［テキスト ドキュメント］", "id とだけ入力", "id.txt.txt"]),
    ("■ 3. ", ["Access を閉じ", "Ctrl+C", "Ctrl+V", "Ctrl+A", "［はい］", "移動",
               "［ここにコピー］", "［ファイル］→［情報］", "元のデータベースは動かさず"]),
    ("■ 4. ", ["数秒", "一例"]),
    ("■ 5. ", ["コピーする前に", "［更新日時］", "0 KB", "レコードが 1 件もない",
               "エラーのメッセージ", "進まないで", "［保存しない］"]),
    ("■ 6. ", ["［ファイルの場所を開く］", "C:\\Program Files (x86)\\EdMax\\Address",
               "データフォルダー", "%LOCALAPPDATA%\\VirtualStore", "作成してはいけません"]),
    ("■ 7. ", ["EdMax を終了", "控え", "日付", "上書きしない", "［ファイルを置き換える］",
               "［コピーして置き換える］", "「対象のフォルダーへのアクセスは拒否されました」",
               "管理者の権限"]),
    ("■ 8. ", ["グループ", "レコードの数", "文字化け", "「Null」", "元に戻"]),
]
# After the steps and the reference parts, the administrator's.
APPENDIX = ("■ 管理者の方へ", ["certutil -hashfile C:\\A_NEW\\KESTROVA\\Kestrova.exe SHA256",
                               "拡張子がありません", "［メモ帳］", "Kestrova - コピー.MDB"])


def wide(c):
    # Ambiguous ones (→, ■, ...) are wide in the Japanese fonts Notepad uses
    # on a Japanese Windows.
    return unicodedata.east_asian_width(c) in "WFA"


def columns(line):
    return sum(2 if wide(c) else 1 for c in line)


def script_of(c):
    """The kind of writing a character is, where a line break between two
    of the same kind would cut a word: kanji, katakana, ASCII letters and
    digits. None for the rest (after kana endings, particles and
    punctuation a Japanese line breaks naturally)."""
    name = unicodedata.name(c, "")
    if name.startswith("CJK UNIFIED"):
        return "kanji"
    if name.startswith("KATAKANA") or c == "ー":
        return "katakana"
    if c.isascii() and c.isalnum():
        return "ascii"
    return None


def broken_words(lines):
    """Pairs of lines of one paragraph whose break cuts a word."""
    cut = []
    for line, following in zip(lines, lines[1:]):
        if not line.strip() or not following.strip() or line.startswith(BOX_INDENT):
            continue
        if re.match(r"\s*(- |\d+\. )", following):  # a new item
            continue
        kind = script_of(line.rstrip()[-1])
        if kind and kind == script_of(following.strip()[0]):
            cut.append((line, following))
    return cut


def box_problems(lines, title, text):
    """A box in the read-me: the title line, a rule, exactly the lines of
    the program's text, a rule."""
    head = BOX_INDENT + "タイトル: " + title
    if head not in lines:
        return ["the read-me shows no box titled " + title]
    at = lines.index(head)
    body = [BOX_INDENT + part if part else "" for part in text.split("\r\n")]
    shown = lines[at + 1:at + 3 + len(body)]
    if (len(shown) != len(body) + 2 or not BOX_RULE.match(shown[0])
            or not BOX_RULE.match(shown[-1]) or shown[1:-1] != body):
        return ["the box %s does not hold exactly the program's text %r: %r"
                % (title, text, shown)]
    return []


EXIT_STATUSES = (0, 1, 2)


def error_entries(lines):
    """The read-me's error list: (number, the entry's text with its
    continuation lines joined)."""
    entries = []
    current = None
    for line in lines:
        found = re.match(r"- (\d{1,4}): (.*)", line)
        # The exit statuses 0, 1 and 2 are listed the same way, elsewhere.
        if found and int(found.group(1)) in EXIT_STATUSES:
            found = None
        if found:
            current = [int(found.group(1)), found.group(2)]
            entries.append(current)
        elif current and line.startswith("  "):
            current[1] += line.strip()
        else:
            current = None
    return [tuple(e) for e in entries]


def named_error_text(number_name, name):
    """The program's description of an error that names `name`."""
    source = (ROOT / "src" / "base" / "error.cc").read_text("utf-8")
    found = re.search(r'case ErrorNumber::%s:\s*return \{"[^"]*",\s*"([^"]*)"\}'
                      % number_name, source)
    if not found:
        raise SystemExit("check_package: no text for %s in error.cc" % number_name)
    return found.group(1).replace("|", name)


def listed_numbers(lines, pattern):
    numbers = set()
    for line in lines:
        for match in re.finditer(pattern, line):
            numbers.update(int(n) for n in re.findall(r"\d{1,4}", match.group(0)))
    return numbers


def english_section(markdown):
    lines = markdown.splitlines()
    start = lines.index("## English")
    return lines[start + 1:]


def program_error_numbers():
    """Every number of the program's ErrorNumber enumeration."""
    header = (ROOT / "src" / "base" / "error.h").read_text("utf-8")
    body = re.search(r"enum class ErrorNumber[^{]*\{(.*?)\};", header, re.S).group(1)
    numbers = {int(n) for n in re.findall(r"\bk\w+\s*=\s*(\d+)", body)}
    if len(numbers) < 10:
        raise SystemExit("check_package: could not read ErrorNumber in error.h")
    return numbers


def read_sums(text, problems):
    """{name: digest} of a SHA256SUMS text; a line that is none is a problem."""
    try:
        return parse_sums(text)
    except ValueError as error:
        problems.append(str(error))
        return {}


def program_notices():
    """The boxes the read-me shows, as the program shows them (the Wine
    scenarios hold the program to these texts, and the error report's
    description comes from the program's own table): the start-up
    notices, the closing notice and the example error report."""
    return [support.CLOSING, support.ALREADY_RUNNING, support.WRONG_FOLDER,
            support.NO_MARKER, support.no_database("Kestrova.MDB"),
            support.error_report(3078, named_error_text("kInputTableNotFound", "ID_TABLE"))]


def quoted_program_texts():
    """What the prose may quote of the program in 「」: titles, texts and
    their lines."""
    texts = set()
    for notice in program_notices():
        texts.add(notice.title)
        texts.update(part for part in notice.text.split("\r\n") if part)
    return texts


def prose(lines):
    """The read-me's own words: (line, the line with the program's texts
    quoted in 「」 taken out) for its lines outside the boxes."""
    quoted = quoted_program_texts()
    out, in_box = [], False
    for line in lines:
        if BOX_RULE.match(line):
            in_box = not in_box
        elif not in_box and not line.startswith(BOX_INDENT + "タイトル: "):
            out.append((line, re.sub(r"「([^」]*)」",
                                     lambda m: "「」" if any(m.group(1) in t for t in quoted)
                                     else m.group(0), line)))
    return out


def section_starts(lines):
    """{heading line: its index} of the read-me's ■ headings."""
    return {line: i for i, line in enumerate(lines) if line.startswith("■ ")}


def step_problems(lines):
    """Each step of STEPS in its place and order, with what it must say;
    the administrator's part after every step and the reference parts."""
    problems = []
    headings = section_starts(lines)
    ordered = sorted(headings.items(), key=lambda item: item[1])
    found = []
    for prefix, phrases in STEPS + [APPENDIX]:
        at = [i for heading, i in ordered if heading.startswith(prefix)]
        if len(at) != 1:
            problems.append("the read-me has %d sections headed %r, not one"
                            % (len(at), prefix))
            continue
        following = [i for _, i in ordered if i > at[0]]
        body = "\n".join(lines[at[0]:following[0] if following else len(lines)])
        for phrase in phrases:
            if phrase not in body:
                problems.append("the read-me's section %s does not say %s"
                                % (lines[at[0]], phrase))
        found.append((prefix, at[0]))
    if [prefix for prefix, _ in sorted(found, key=lambda f: f[1])] != [p for p, _ in found]:
        problems.append("the read-me's steps are not in the order %s"
                        % [p for p, _ in STEPS + [APPENDIX]])
    last_step = max((i for prefix, i in found if prefix != APPENDIX[0]), default=0)
    appendix = dict(found).get(APPENDIX[0])
    if appendix is not None:
        later = [h for h, i in ordered if i > appendix and h != "■ 問い合わせ先"]
        if appendix < last_step or later:
            problems.append("the administrator's part is not at the end: %s follow"
                            % later)
    # The folder EdMax really reads: the (x86) one is the likelier.
    text = "\n".join(lines)
    x86 = text.find("C:\\Program Files (x86)\\EdMax\\Address")
    plain = text.find("\n       C:\\Program Files\\EdMax\\Address")
    if x86 < 0 or plain < 0 or plain < x86:
        problems.append("the read-me does not list C:\\Program Files (x86)\\EdMax\\Address "
                        "before C:\\Program Files\\EdMax\\Address")
    # The check of the new book comes before any copying into EdMax's folder.
    copy_step = next((i for h, i in headings.items() if h.startswith("■ 7. ")), None)
    check_step = next((i for h, i in headings.items() if h.startswith("■ 5. ")), None)
    if copy_step is not None and check_step is not None and check_step > copy_step:
        problems.append("the check of the new book comes after the copy")
    return problems


def readme_problems(text):
    """Everything this checks of the read-me's text alone."""
    problems = []
    expect = lambda ok, what: ok or problems.append(what)  # noqa: E731
    lines = text.split("\r\n")
    for line in lines:
        expect(columns(line) <= MAX_COLUMNS, "a read-me line is wider than %d columns: %s"
               % (MAX_COLUMNS, line))
        expect(not re.search(r"!\[|\]\(|\*\*|`|^#", line), "Markdown left in: " + line)

    for needed in ["Kestrova.exe", "id.txt", "id.txt.txt", "Kestrova.MDB", "ID_TABLE",
                   "C:\\A_NEW\\KESTROVA", "常用アドレス.adr",
                   "C:\\Program Files\\EdMax\\Address",
                   "C:\\Program Files (x86)\\EdMax\\Address", "控え", "管理者の権限",
                   "EdMax を終了", "certutil -hashfile", "Windows 7 SP1", "500 件",
                   "30 個", ".accdb", "リンク テーブル", "「Null」という名前のグループ",
                   "フィールド", "レコード"]:
        expect(needed in text, "the read-me does not say " + needed)
    # The table and its fields come before the first step.
    first_step = text.find("■ 0. ")
    for name in ["ID_TABLE", "グループ、氏名、アドレス"]:
        expect(0 <= text.find(name) < first_step,
               "the read-me does not name %s before its first step" % name)
    for phrase, instead in TRANSLATED.items():
        expect(phrase not in text, "the read-me says %s (%s reads better)" % (phrase, instead))
    for line, own in prose(lines):
        for pattern, term in WINDOWS_TERMS:
            found = re.search(pattern, own)
            expect(not found, "the read-me says %s (write %s): %s"
                   % (found and found.group(0), term, line))
        # Japanese prose takes full-width parentheses; ASCII ones stay only
        # in the program's texts, paths, English words and the names of
        # buttons and screens (［ローカル ディスク (C:)］).
        plain = re.sub(r"［[^］]*］|「[^」]*」", "［］", own)
        expect(not re.search(r"[()](?=[^\x00-\x7f])|(?<=[^\x00-\x7f])[()]", plain),
               "half-width parentheses in Japanese prose: " + line)
    in_box = False
    for line in lines:
        if BOX_RULE.match(line):
            in_box = not in_box
    expect(not in_box, "a box of the read-me is not closed")
    for line, following in broken_words(lines):
        expect(False, "a read-me line breaks inside a word: %s / %s" % (line, following))
    for notice in program_notices():
        problems += box_problems(lines, notice.title, notice.text)
    problems += step_problems(lines)

    can_meet = program_error_numbers() - NOT_MET_BY_USERS
    entries = error_entries(lines)
    in_readme = [number for number, _ in entries]
    expect(set(in_readme) == can_meet, "the read-me's error numbers %s are not the program's %s"
           % (sorted(in_readme), sorted(can_meet)))
    expect(in_readme == sorted(set(in_readme)),
           "the read-me's error numbers are not in order: %s" % in_readme)
    for number, entry in entries:
        # What the error means, then what to do.
        expect(entry.count("。") >= 2, "the read-me gives no action for error %d: %s"
               % (number, entry))
    for status in EXIT_STATUSES:
        expect(any(re.match(r"- %d: " % status, line) for line in lines),
               "the read-me does not give exit status %d" % status)
    return problems


def english_problems(markdown):
    """The English section lists the same error numbers."""
    english = english_section(markdown)
    can_meet = program_error_numbers() - NOT_MET_BY_USERS
    start = next((i for i, l in enumerate(english) if l == "### Errors you may see"), None)
    if start is None:
        return ["the English section has no heading 'Errors you may see'"]
    end = next((i for i in range(start, len(english))
                if english[i].startswith("Other numbers of the program")), len(english))
    in_english = listed_numbers(english[start + 1:end], r"(?:^- |; |, )\d{1,4}(?:, \d{1,4})*")
    if in_english != can_meet:
        return ["the English error numbers %s are not %s"
                % (sorted(in_english), sorted(can_meet))]
    return []


def check(zip_path, exe_path):
    problems = []
    expect = lambda ok, what: ok or problems.append(what)  # noqa: E731
    exe = pathlib.Path(exe_path).read_bytes()

    with zipfile.ZipFile(zip_path) as package:
        names = package.namelist()
        expect(names == NAMES, "the zip holds %r, not %r" % (names, NAMES))
        for info in package.infolist():
            expect(info.filename.isascii() and not info.flag_bits & 0x800,
                   "%r is not a plain ASCII name" % info.filename)
        files = {name: package.read(name) for name in names if name in NAMES}
    if set(files) != set(NAMES):
        return problems

    packed = files["Kestrova.exe"]
    expect(packed == exe, "Kestrova.exe in the zip is not %s" % exe_path)
    expect(pe.processor(packed) == "i686", "Kestrova.exe is not an i686 program")

    sums = files["SHA256SUMS"].decode("ascii")
    expect(sums.endswith("\r\n") and "\n" not in sums.replace("\r\n", ""),
           "SHA256SUMS does not have CR LF lines")
    expected = {name: hashlib.sha256(files[name]).hexdigest() for name in NAMES[:2]}
    given = read_sums(sums, problems)
    expect(given == expected, "SHA256SUMS gives %r, not %r" % (given, expected))
    beside = (pathlib.Path(zip_path).parent / "SHA256SUMS").read_text("ascii")
    given = read_sums(beside, problems)
    expect(given == {pathlib.Path(zip_path).name:
                     hashlib.sha256(pathlib.Path(zip_path).read_bytes()).hexdigest(),
                     "Kestrova.exe": expected["Kestrova.exe"]},
           "the SHA256SUMS beside the zip is wrong: %r" % given)

    raw = files["README-ja.txt"]
    expect(raw.startswith(b"\xff\xfe"), "README-ja.txt has no UTF-16LE byte order mark")
    text = raw[2:].decode("utf-16-le")
    expect(text.endswith("\r\n") and "\n" not in text.replace("\r\n", "")
           and "\r" not in text.replace("\r\n", ""), "README-ja.txt has lines not ended by CR LF")
    problems += readme_problems(text)
    problems += english_problems((ROOT / "docs" / "windows-user.md").read_text("utf-8"))
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    problems = [p for p in check(argv[1], argv[2]) if p]
    for problem in problems:
        print("package: " + problem)
    print("package: %s %s" % (argv[1], "has problems" if problems else "checked"))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
