"""SHA256SUMS files as sha256sum writes them and sha256sum -c reads them:
one line per file, its digest in hexadecimal, two spaces (or a space and
the "*" of binary mode), its name."""

import hashlib
import re

_LINE = re.compile(r"([0-9a-f]{64}) [ *](.+)")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def format_sums(files, end="\n"):
    """The lines for files given as (name, bytes); `end` ends each line
    (sha256sum -c also reads CR LF ends)."""
    return "".join("%s  %s%s" % (digest(data), name, end) for name, data in files)


def parse_sums(text):
    """{name: digest} of a SHA256SUMS text with LF or CR LF lines; raises
    ValueError naming the first line that is not a digest and a name, and
    on a name given twice."""
    sums = {}
    for number, line in enumerate(text.replace("\r\n", "\n").split("\n"), 1):
        if not line:
            continue
        found = _LINE.fullmatch(line)
        if not found:
            raise ValueError("SHA256SUMS line %d is not a digest and a name: %r"
                             % (number, line))
        name = found.group(2)
        if name in sums:
            raise ValueError("SHA256SUMS names %s twice" % name)
        sums[name] = found.group(1)
    return sums
