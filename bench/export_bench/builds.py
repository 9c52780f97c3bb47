"""The builds the benchmark times: this checkout's optimized build, a
baseline commit's, the Windows builds; and what names each in the
results."""

import shutil
import subprocess

from .common import BUILD_JOBS, ROOT, SetupFailure
from scripts.lib import builds


def run_quietly(argv, what, cwd=ROOT):
    """Runs a build step, saying how far it is; its output is shown only
    when it fails."""
    try:
        builds.run(argv, "  " + what, cwd=cwd)
    except builds.BuildFailure as failure:
        raise SetupFailure(str(failure))


def configure(build_dir, preset, what):
    """A preset's own folder by the preset, any other by its build type and
    toolchain, as the Wine scripts configure theirs."""
    try:
        builds.configure(build_dir, preset, "  " + what)
    except builds.BuildFailure as failure:
        raise SetupFailure(str(failure))


def cache_value(build_dir, name):
    cache = build_dir / "CMakeCache.txt"
    if not cache.is_file():
        return None
    for line in cache.read_text("utf-8", "replace").splitlines():
        if line.startswith(name + ":"):
            return line.partition("=")[2]
    return None


def build_native(build_dir):
    configure(build_dir, "release", "configuring")
    # A folder configured otherwise is left as it is (it may be someone's
    # sanitizer build); the results say what it was.
    targets = ["kestrova-export", "kestrova-bench-data", "kestrova-read-count",
               "kestrova-sort-floor"]
    # The engine's passes one by one, for profiling (bench/CMakeLists.txt:
    # optimized builds with Google Benchmark only): built here so that it
    # keeps building.
    if has_profiling_target(build_dir):
        targets.append("kestrova_bench")
    print("  building %s" % ", ".join(targets), flush=True)
    run_quietly(["cmake", "--build", build_dir, "-j" + BUILD_JOBS, "--target",
                 *targets], "building")


def has_profiling_target(build_dir):
    found = cache_value(build_dir, "benchmark_DIR") or ""
    optimized = (cache_value(build_dir, "CMAKE_BUILD_TYPE") or "") in (
        "Release", "RelWithDebInfo")
    sanitized = (cache_value(build_dir, "KESTROVA_SANITIZE") or "").upper() in (
        "ON", "1", "TRUE")
    return (optimized and not sanitized and bool(found) and
            not found.endswith("NOTFOUND"))


def source_commit(source_dir):
    """The commit a source folder is checked out at ("abc1234 subject",
    with "+ local changes" when it has some), or None outside git."""
    def git(*argv):
        process = subprocess.run(["git", "-C", str(source_dir), *argv],
                                 capture_output=True, text=True)
        return process.stdout.strip() if process.returncode == 0 else None
    described = git("log", "-1", "--format=%h (%s)")
    if not described:
        return None
    if git("status", "--porcelain", "--untracked-files=no"):
        described += " + local changes"
    return described


def build_baseline(commit, work):
    """Builds kestrova-export of COMMIT (optimized) from `git archive` in
    the work folder; returns (its path, "commit abc1234 subject")."""
    described = subprocess.run(["git", "-C", str(ROOT), "log", "-1", "--format=%h (%s)",
                                commit], capture_output=True, text=True)
    if described.returncode != 0:
        raise SetupFailure("--baseline: no commit %r here" % commit)
    source = work / "baseline-source"
    shutil.rmtree(source, ignore_errors=True)
    source.mkdir(parents=True)
    print("  building the baseline, commit %s" % described.stdout.strip(), flush=True)
    archive = subprocess.Popen(["git", "-C", str(ROOT), "archive", commit],
                               stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", str(source)], stdin=archive.stdout, check=True)
    archive.stdout.close()
    if archive.wait() != 0:
        raise SetupFailure("--baseline: git archive %s failed" % commit)
    build = source / "build" / "release"
    run_quietly(["cmake", "-S", source, "-B", build, "-DCMAKE_BUILD_TYPE=Release"],
                "configuring the baseline")
    run_quietly(["cmake", "--build", build, "-j" + BUILD_JOBS, "--target",
                 "kestrova-export"], "building the baseline")
    return export_command(build), "commit " + described.stdout.strip()


def build_commit(build_dir):
    """Names the commit a build folder was configured from."""
    source = cache_value(build_dir, "CMAKE_HOME_DIRECTORY")
    commit = source_commit(source) if source else None
    return ("commit " + commit) if commit else (
        "an unknown commit (%s is not a git checkout)" % (source or build_dir))


def describe_build(build_dir):
    kind = cache_value(build_dir, "CMAKE_BUILD_TYPE") or "unknown type"
    try:
        shown = build_dir.relative_to(ROOT)
    except ValueError:
        shown = build_dir
    text = "%s (%s" % (shown, kind)
    if (cache_value(build_dir, "KESTROVA_SANITIZE") or "").upper() in ("ON", "1", "TRUE"):
        text += ", with sanitizers"
    text += ")"
    if kind != "Release":
        text += " — not an optimized build: the times say little"
    return text


def export_command(build_dir):
    """kestrova-export in a build folder: tools/export/, or src/run/ in a
    build of a commit older than that folder (a baseline)."""
    for place in (("tools", "export"), ("src", "run")):
        command = build_dir.joinpath(*place, "kestrova-export")
        if command.exists():
            return command
    return build_dir / "tools" / "export" / "kestrova-export"


def build_windows(windows_dir, no_build):
    if no_build:
        return None
    try:
        configure(windows_dir, "windows-x86" if windows_dir.name.endswith("x86")
                  else "windows", "configuring the Windows build")
        run_quietly(["cmake", "--build", windows_dir, "-j" + BUILD_JOBS, "--target",
                     "Kestrova", "kestrova_e2e_driver", "kestrova_notice_floor"],
                    "the Windows build")
    except SetupFailure as problem:
        return str(problem).splitlines()[0]
    return None
