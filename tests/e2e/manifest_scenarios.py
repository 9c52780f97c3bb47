"""Kestrova.exe's application manifest as Windows' loader sees it: a run
with Wine's activation-context trace on (WINEDEBUG=+actctx) must show the
loader reading the manifest from the executable's resources, the DPI
settings, and the version-6 common controls bound from the side-by-side
store for the executable's own processor, with no error. (The resources
test checks the manifest's text; this checks that a loader takes it.)
"""

import re
import subprocess

from tests.e2e.scenarios import scenario
from tests.e2e.support import CLOSING, PROGRAM_FOLDER, WORK_DIR, check, check_run
from scripts.lib import pe
from scripts.lib import winenv

# What the trace names an executable's processor.
ARCH = {"i686": "x86", "x86_64": "amd64"}


@scenario("manifest: the loader reads it and binds the version-6 common controls")
def manifest_taken_by_the_loader(ctx):
    ctx.install()
    program = PROGRAM_FOLDER + r"\Kestrova.exe"
    arch = ARCH[pe.file_processor(ctx.tools.exe)]
    slot = ctx.slot
    env = dict(slot.env, WINEDEBUG="err+all,+actctx")
    output = slot.root / "manifest.out"
    with open(output, "wb") as out:
        process = subprocess.Popen([slot.wine, slot.DRIVER, "run", "--cwd", WORK_DIR,
                                    program], env=env, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=subprocess.STDOUT)
        try:
            status = process.wait(60)
        except subprocess.TimeoutExpired:
            process.kill()
            status = "killed after 60 s"
    lines = output.read_text("utf-8", "replace").splitlines()
    run = winenv.DriverRun(lines, status)
    check_run(run, [CLOSING], 0)

    # The trace lines of the process whose manifest is Kestrova.exe's: they
    # start with the id of its thread.
    thread = None
    for line in lines:
        found = re.match(r"([0-9a-f]{4}):trace:actctx:get_manifest_in_module .*"
                         r"KESTROVA\\\\Kestrova\.exe", line)
        if found:
            thread = found.group(1)
            break
    check(thread is not None, "the loader did not look for Kestrova.exe's manifest")
    own = [line[len(thread) + 1:] for line in lines if line.startswith(thread + ":")]
    text = "\n".join(own)
    for expected in [
            r'parse_assembly_identity_elem name=L"Kestrova" version=1\.0\.0\.1',
            r'parse_settings_elem got L"dpiAware" L"true/pm"',
            r'parse_settings_elem got L"dpiAwareness" L"PerMonitorV2, PerMonitor"',
            r'lookup_assembly looking for name=L"Microsoft\.Windows\.Common-Controls" '
            r'version=6\.0\.0\.0 arch=L"%s"' % arch,
            r'loading manifest file .*\\\\winsxs\\\\manifests\\\\%s_microsoft\.windows\.'
            r'common-controls_6595b64144ccf1df_6\.' % arch]:
        check(re.search(expected, text), "the loader's trace lacks %s:\n%s" % (
            expected, "\n".join(own[:40])))
    errors = [line for line in own if ":err:" in line or line.startswith("err:")]
    check(not errors, "the loader reported errors:\n" + "\n".join(errors))
