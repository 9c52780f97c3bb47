"""The Python commands' answer to --help (-h) and to an option they do not
know, as scripts/lib/usage.sh gives it for the shell scripts: the usage
on standard output and exit 0; the option named, the usage on standard
error and exit 2."""

import sys


def operands(argv, usage, count):
    """The `count` operands of argv (without the command's name). `usage`
    starts with "usage:"."""
    for arg in argv:
        if arg in ("-h", "--help"):
            print(usage)
            sys.exit(0)
    for arg in argv:
        if arg.startswith("-") and arg != "-":
            usage_error(usage, "unknown option " + arg)
    if len(argv) != count:
        usage_error(usage, "%d operand(s) expected, not %d" % (count, len(argv)))
    return argv


def usage_error(usage, what):
    name = usage.split()[1] if usage.startswith("usage:") else "usage"
    print("%s: %s" % (name, what), file=sys.stderr)
    print(usage, file=sys.stderr)
    sys.exit(2)


def parse_arguments(parser, argv=None):
    """parser.parse_args(argv), with an option the parser does not know
    named as such even when required options are missing too (argparse
    would only list the missing ones)."""
    argv = sys.argv[1:] if argv is None else argv
    for arg in argv:
        if arg == "--":
            break
        if arg in ("-h", "--help"):
            break
        if (arg.startswith("-") and arg != "-" and
                arg.split("=", 1)[0] not in parser._option_string_actions):
            parser.error("unrecognized arguments: %s" % arg)
    return parser.parse_args(argv)
