#!/usr/bin/env python3
"""The read-me checks of check_package.py, without a package: the read-me
that docs/windows-user.md gives must pass them, and each spoilt copy below
(a step gone, moved or cut short, a Windows term or a box text changed)
must fail them with the problem it has.

  check_package_test.py
"""

import pathlib
import re
import sys
import unittest

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.dont_write_bytecode = True
sys.path.insert(0, str(ROOT / "scripts" / "lib"))
sys.path.insert(0, str(ROOT / "tests" / "package"))

import check_package  # noqa: E402
import package  # noqa: E402

USER_DOC = ROOT / "docs" / "windows-user.md"


def readme():
    return package.readme_text(USER_DOC.read_text(encoding="utf-8"))


def section(text, prefix):
    """(start, end) of the ■ section whose heading starts with prefix."""
    start = text.index("\r\n" + prefix) + 2
    following = text.find("\r\n■ ", start)
    return start, following + 2 if following >= 0 else len(text)


def without_section(prefix):
    def spoil(text):
        start, end = section(text, prefix)
        return text[:start] + text[end:]
    return spoil


def moved_before(prefix, before):
    """The section prefix taken out and put back before the section before."""
    def spoil(text):
        start, end = section(text, prefix)
        body, rest = text[start:end], text[:start] + text[end:]
        at = section(rest, before)[0]
        return rest[:at] + body + rest[at:]
    return spoil


def replaced(old, new, count=1):
    def spoil(text):
        assert old in text, old
        return text.replace(old, new, count)
    return spoil


def in_section(prefix, old, new):
    """old replaced by new in one section only."""
    def spoil(text):
        start, end = section(text, prefix)
        assert old in text[start:end], old
        return text[:start] + text[start:end].replace(old, new) + text[end:]
    return spoil


# What is spoilt, and a pattern of the problem the check must report.
SPOILT = [
    ("the check of the new book left out", without_section("■ 5. "),
     r"sections headed '■ 5. '"),
    ("the check of the new book after the copy", moved_before("■ 5. ", "■ 8. "),
     r"not in the order|check of the new book comes after"),
    ("the unblocking left out", in_section("■ 0. ", "［許可する］", "［OK］"),
     r"does not say ［許可する］"),
    ("SmartScreen's screen misquoted",
     replaced("「Windows によって PC が保護されました」", "「PC が保護されました」"),
     r"does not say 「Windows によって PC が保護されました」"),
    ("no word of the IME", replaced("日本語入力をオフ（半角英数）", "半角"),
     r"does not say 日本語入力をオフ"),
    ("the copy without Access closed", replaced("Access を閉じます", "Access を開きます"),
     r"does not say Access を閉じ"),
    ("no right-drag copy", replaced("［ここにコピー］", "［ここに移動］"),
     r"does not say ［ここにコピー］"),
    ("the extension question unanswered", in_section("■ 3. ", "［はい］", "［OK］"),
     r"does not say ［はい］"),
    ("Program Files before (x86)",
     replaced("       C:\\Program Files (x86)\\EdMax\\Address\r\n"
              "       C:\\Program Files\\EdMax\\Address",
              "       C:\\Program Files\\EdMax\\Address\r\n"
              "       C:\\Program Files (x86)\\EdMax\\Address"),
     r"before C:\\Program Files\\EdMax\\Address"),
    ("VirtualStore left out",
     in_section("■ 6. ", "%LOCALAPPDATA%\\VirtualStore", "%LOCALAPPDATA%"),
     r"does not say %LOCALAPPDATA%\\VirtualStore"),
    ("a backup with no date", in_section("■ 7. ", "日付", "名前"),
     r"does not say 日付"),
    ("the check in EdMax says nothing of mojibake", replaced("文字化け", "間違い"),
     r"does not say 文字化け"),
    ("the administrator's part first", moved_before("■ 管理者の方へ", "■ 0. "),
     r"not in the order|not at the end"),
    ("the checksum without the full path",
     replaced("certutil -hashfile C:\\A_NEW\\KESTROVA\\Kestrova.exe",
              "certutil -hashfile Kestrova.exe"),
     r"does not say certutil -hashfile C:"),
    ("the table named only in the steps",
     replaced("- テーブル: ID_TABLE", "- テーブル: 下記のもの"),
     r"does not name ID_TABLE before its first step"),
    ("フォルダ in the prose", replaced("フォルダー C:\\A_NEW\\KESTROVA に置いた",
                                     "フォルダ C:\\A_NEW\\KESTROVA に置いた"),
     r"says フォルダ \(write"),
    ("列 for a field", replaced("フィールド「グループ」「氏名」", "列「グループ」「氏名」"),
     r"says 列「 \(write"),
    ("欄 for a field", replaced("空のフィールドに値", "空の欄に値"), r"says 欄 \(write"),
    ("a half-width parenthesis in the prose",
     replaced("（「読み取れるデータベース」を参照）", "(「読み取れるデータベース」を参照)"),
     r"half-width parentheses"),
    ("a box text with the prose's フォルダー",
     replaced("Address フォルダにコピーしてください。", "Address フォルダーにコピーしてください。"),
     r"the box 処理完了 does not hold exactly"),
    ("a box title changed", replaced("タイトル: 二重起動", "タイトル: 二重起動エラー"),
     r"no box titled 二重起動"),
    ("an error number left out", lambda text: re.sub(r"- 3045: .*?(?=\r\n- )", "", text,
                                                      flags=re.S),
     r"error numbers .* are not the program's"),
    ("a line too wide", replaced("ほかのフィールドがあってもかまいません。",
                                 "ほかのフィールドがあってもかまいませんし、"
                                 "なくてもかまいませんし、あってもかまいません。"),
     r"wider than 80 columns"),
    ("a translated wording", replaced("変更を検出すると", "変更に気付くと"),
     r"says 気付"),
]


class ReadmeTest(unittest.TestCase):
    def test_the_read_me_passes(self):
        self.assertEqual(check_package.readme_problems(readme()), [])

    def test_the_english_section_passes(self):
        self.assertEqual(
            check_package.english_problems(USER_DOC.read_text(encoding="utf-8")), [])

    def test_each_spoilt_read_me_fails(self):
        good = readme()
        for what, spoil, problem in SPOILT:
            with self.subTest(what):
                problems = check_package.readme_problems(spoil(good))
                self.assertTrue(any(re.search(problem, p) for p in problems),
                                "no problem matching %r among %s" % (problem, problems))

    def test_the_program_text_quoted_in_prose_is_left_alone(self):
        # The box's own フォルダ, quoted in 「」 in the prose, is not a
        # wrong term; the same word outside the quote is.
        good = readme()
        line = "メッセージにあるフォルダーは一例です。実際のコピー先は「6.」で確かめます。"
        quoted = good.replace(line, "「フォルダにコピーしてください。」の場所は一例です。")
        self.assertEqual(check_package.readme_problems(quoted), [])
        bare = good.replace(line, "メッセージにあるフォルダは一例です。")
        self.assertTrue(any("says フォルダ (write" in p
                            for p in check_package.readme_problems(bare)))


class PlainTextTest(unittest.TestCase):
    def test_pictures_and_their_captions_stay_on_the_web_page(self):
        markdown = ("## 日本語\n\n### 手順\n\n![図](a.png)\n*図の説明*\n\n"
                    "*強調の段落*\n\n![図](b.png)\n本文\n\n## English\n")
        text = package.readme_text(markdown)
        lines = text.split("\r\n")
        self.assertNotIn("図の説明", text)
        self.assertIn("強調の段落", text)  # not after a picture: kept
        self.assertIn("本文", lines)
        self.assertIn("■ 手順", lines)


class EnglishTest(unittest.TestCase):
    def test_an_error_number_left_out_fails(self):
        markdown = USER_DOC.read_text(encoding="utf-8")
        english = markdown.index("## English")
        spoilt = markdown[:english] + re.sub(r"\n- 3045 [^\n]*", "", markdown[english:])
        self.assertNotEqual(check_package.english_problems(spoilt), [])


if __name__ == "__main__":
    unittest.main()
