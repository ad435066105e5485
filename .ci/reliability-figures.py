#!/usr/bin/env python3
"""Writes the figures of docs/reliability.md from the outputs of the stages of
.ci/run that made them, so that the text never holds figures of its own:

  injection  the allocation points of the injection test, from
             build-asan/Testing/Temporary/LastTest.log (the last
             `ctest --preset injection`, or the asan workflow);
  fuzz       libFuzzer's executions per target, from
             build-fuzz/Testing/Temporary/LastTest.log (`cmake --workflow
             --preset fuzz`);
  coverage   gcovr's summary and what it leaves unreached, by running the
             coverage target's own gcovr command of build-coverage again
             (after `cmake --workflow --preset coverage`), once for lines and
             once for branches.

    .ci/reliability-figures.py [--check | --print] [DOCUMENT]
                                         (default docs/reliability.md)

Each figure goes between the document's "<!-- report: NAME -->" line and
the next "<!-- end report -->" line (as bench/report.py writes those of
docs/performance.md), with the command that made it. A stage whose output
is missing is named on stderr and its block left as it was; the status is
then 1. --check writes nothing and exits 1 when the document
differs from what the outputs give; --print writes nothing and prints the
figures (what .ci/run shows at its end).
"""

import os
import re
import shlex
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # nothing of the import left in bench/
sys.path.insert(0, os.path.join(ROOT, "bench"))
from reporting.document import update  # noqa: E402  the block writer of docs/performance.md


def read(path):
    try:
        with open(os.path.join(ROOT, path), errors="replace") as f:
            return f.read()
    except OSError:
        return None


def cache_value(build, name):
    m = re.search(rf"^{name}:\w+=(.*)$", read(f"{build}/CMakeCache.txt") or "", re.M)
    return m.group(1) if m else None


def started(log):
    m = re.search(r"^Start testing: (.+)$", log, re.M)
    return m.group(1).strip() if m else "an unknown date"


def injection():
    log = read("build-asan/Testing/Temporary/LastTest.log")
    if log is None:
        return None, "build-asan/Testing/Temporary/LastTest.log: no asan or injection run"
    points = re.findall(r"^allocation points injected: (\d+)$", log, re.M)
    if not points:
        return None, "the last test run of build-asan did not print its allocation points"
    return (f"From `cmake --workflow --preset asan` and `ctest --preset injection` (test log of "
            f"{started(log)}):\n\n"
            "| | allocation points injected |\n| --- | ---: |\n"
            f"| allocating operations of the containers | {int(points[-1]):,} |"), None


def fuzz():
    log = read("build-fuzz/Testing/Temporary/LastTest.log")
    if log is None:
        return None, "build-fuzz/Testing/Temporary/LastTest.log: no fuzz run"
    rows = []
    target = None  # the target whose output the log is in
    for line in log.splitlines():
        m = re.match(r"^\d+/\d+ Testing: fuzz\.(\S+)$", line)
        if m:
            target = m.group(1)
        m = re.match(r"^stat::number_of_executed_units: (\d+)$", line)
        if m and target:
            rows.append((target, int(m.group(1))))
            target = None
    passed = len(re.findall(r"^Test Passed\.$", log, re.M))
    failed = len(re.findall(r"^Test Failed\.$", log, re.M))
    if not rows:
        return None, "the last test run of build-fuzz ran no fuzz target"
    seconds = cache_value("build-fuzz", "QUARN_FUZZ_SECONDS") or "?"
    lines = [f"From `cmake --workflow --preset fuzz`, each target for {seconds} seconds "
             f"(`QUARN_FUZZ_SECONDS`), ASan + UBSan (test log of {started(log)}; "
             f"{passed} passed, {failed} failed):", "",
             "| target | executions |", "| --- | ---: |"]
    lines += [f"| {t} | {n:,} |" for t, n in sorted(rows)]
    return "\n".join(lines), None


def gcovr(extra):
    """Output of the coverage target's gcovr command with `extra` options,
    or None."""
    build = os.path.join(ROOT, "build-coverage")
    if not os.path.isfile(os.path.join(build, "build.ninja")):
        return None
    commands = subprocess.run(["ninja", "-C", build, "-t", "commands", "coverage"],
                              capture_output=True, text=True, check=False).stdout.strip()
    if not commands:
        return None
    # "cd BUILD && gcovr ...": the last command of the target.
    command = commands.splitlines()[-1]
    result = subprocess.run(command + " " + " ".join(shlex.quote(e) for e in extra), shell=True,
                            capture_output=True, text=True, check=False)
    return result.stdout if result.returncode == 0 else None


def per_file(text):
    """{file: (total, covered, missing)} of one gcovr --txt table."""
    table = {}
    for line in text.splitlines():
        m = re.match(r"^(\S+)\s+(\d+)\s+(\d+)\s+(?:\d+|--)%\s*(.*)$", line)
        if m and m.group(1) != "TOTAL":
            table[m.group(1)] = (int(m.group(2)), int(m.group(3)), m.group(4).strip())
    return table


def coverage():
    lines_text = gcovr([])
    branches_text = gcovr(["--branches"])
    if lines_text is None or branches_text is None:
        return None, None, ("build-coverage: no coverage build to read (cmake --workflow "
                            "--preset coverage)")
    summary = dict(re.findall(r"^(lines|functions|branches): (.+)$", lines_text, re.M))
    if len(summary) != 3:
        return None, None, "the coverage target printed no summary"
    version = re.search(r"\d+(\.\d+)+",
                        subprocess.run(["gcovr", "--version"], capture_output=True, text=True,
                                       check=False).stdout or "")
    compiler = cache_value("build-coverage", "CMAKE_CXX_COMPILER")
    compiler = (subprocess.run([compiler, "--version"], capture_output=True, text=True,
                               check=False).stdout.splitlines() or ["?"])[0] if compiler else "?"
    made = (f"From `cmake --workflow --preset coverage` ({compiler}, gcovr "
            f"{version.group(0) if version else '?'}), then the coverage target's gcovr "
            "command, once with `--branches`:")
    out = [made, "", "| | covered |", "| --- | --- |"]
    for key in ("lines", "functions", "branches"):
        m = re.match(r"([\d.]+%) \((\d+) out of (\d+)\)", summary[key])
        out.append(f"| {key} | {m.group(1)} ({m.group(2)} of {m.group(3)}) |" if m else
                   f"| {key} | {summary[key]} |")
    by_lines, by_branches = per_file(lines_text), per_file(branches_text)
    missed = []
    for name in sorted(set(by_lines) | set(by_branches)):
        lt, lc, lm = by_lines.get(name, (0, 0, ""))
        bt, bc, bm = by_branches.get(name, (0, 0, ""))
        if lt > lc or bt > bc:
            missed.append(f"| {name} | {lt - lc} | {lm or ''} | {bt - bc} | {bm or ''} |")
    total_lines = sum(t - c for t, c, _ in by_lines.values())
    total_branches = sum(t - c for t, c, _ in by_branches.values())
    unreached = ["Not reached, by file (gcovr's per-file tables):", "",
                 "| file | lines not run | at lines | branches not taken | on lines |",
                 "| --- | ---: | --- | ---: | --- |"] + missed + [
                 f"| all | {total_lines} | | {total_branches} | |"]
    return "\n".join(out), "\n".join(unreached), None


def main(argv):
    args = argv[1:]
    check = "--check" in args
    show = "--print" in args
    args = [a for a in args if a not in ("--check", "--print")]
    if len(args) > 1 or any(a.startswith("-") for a in args) or (check and show):
        print(__doc__, file=sys.stderr)
        return 2
    document = args[0] if args else os.path.join(ROOT, "docs/reliability.md")
    blocks, problems = {}, []
    text, problem = injection()
    blocks["injection"] = text
    problems += [problem] if problem else []
    text, problem = fuzz()
    blocks["fuzz"] = text
    problems += [problem] if problem else []
    summary, unreached, problem = coverage()
    blocks["coverage"], blocks["coverage-unreached"] = summary, unreached
    problems += [problem] if problem else []
    for p in problems:
        print(p, file=sys.stderr)
    status = 1 if problems else 0
    if show:
        for name, text in blocks.items():
            if text is not None:
                print(f"{name}:\n{text}\n")
        return status
    return max(status, update(document, blocks, check, ".ci/reliability-figures.py"))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
