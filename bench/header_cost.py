#!/usr/bin/env python3
"""What including a public header costs a unit: the lines the preprocessor
makes of a one-line unit that includes it, and the time to compile that
unit, beside Boost.UUID's boost/uuid/uuid.hpp (and uuid_io.hpp beside
Quarn/IdentityText.h, which both give to_string), for each compiler and
standard library asked for.

    bench/header_cost.py [--compiler CMD]... [--runs N] [--cpus LIST]
                         [--flags FLAGS] [--boost DIR] [--json FILE]

Each compiler command (default: g++, clang++, and clang++ -stdlib=libc++)
compiles each unit RUNS times (default 11) with FLAGS (default
-std=c++17 -O2) into an object thrown away, the units taken in turn in each
round so that all of them see the same machine, pinned with taskset to
--cpus (default $QUARN_BENCH_CPUS, else 7-8). The table gives each unit's
preprocessed lines (of `-E`, line markers included), the median wall and
processor time (user and system) of its compilations, and their ratios to
the yardstick's: Quarn/Identities.h and Quarn/KeyForms.h against
boost/uuid/uuid.hpp, Quarn/IdentityText.h against boost/uuid/uuid_io.hpp.
Quarn/Format.h (with {fmt}), Quarn/Base.h (everything) and an empty unit
(what a compiler costs before any header) have no yardstick.

Boost.UUID comes from --boost (default: shared/peers/boost-uuid-1.92 beside
the clone, or beside the folder of worktrees it is in, when it is there;
else the system's), the rest of Boost from the system (libboost-dev).
Quarn/Version.h, which the build writes, is written for the run from
cmake/QuarnVersion.h.in.
"""

import argparse
import json
import os
import re
import resource
import shlex
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# (unit name, header or None for the empty unit, yardstick unit name)
UNITS = [
    ("empty", None, None),
    ("boost/uuid/uuid.hpp", "boost/uuid/uuid.hpp", None),
    ("boost/uuid/uuid_io.hpp", "boost/uuid/uuid_io.hpp", None),
    ("Quarn/Identities.h", "Quarn/Identities.h", "boost/uuid/uuid.hpp"),
    ("Quarn/KeyForms.h", "Quarn/KeyForms.h", "boost/uuid/uuid.hpp"),
    ("Quarn/IdentityText.h", "Quarn/IdentityText.h", "boost/uuid/uuid_io.hpp"),
    ("Quarn/Format.h", "Quarn/Format.h", None),
    ("Quarn/Base.h", "Quarn/Base.h", None),
]

DEFAULT_COMPILERS = ["g++", "clang++", "clang++ -stdlib=libc++"]


def write_version_header(include_dir):
    """Quarn/Version.h as the build writes it, from the project's version."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        match = re.search(r"project\(\w+\s+VERSION\s+(\d+)\.(\d+)\.(\d+)", f.read())
    major, minor, patch = match.groups() if match else ("0", "0", "0")
    with open(os.path.join(ROOT, "cmake", "QuarnVersion.h.in"), encoding="utf-8") as f:
        text = f.read()
    for name, value in (("PROJECT_VERSION_MAJOR", major), ("PROJECT_VERSION_MINOR", minor),
                        ("PROJECT_VERSION_PATCH", patch),
                        ("PROJECT_VERSION", f"{major}.{minor}.{patch}")):
        text = text.replace(f"@{name}@", value)
    os.makedirs(os.path.join(include_dir, "Quarn"), exist_ok=True)
    with open(os.path.join(include_dir, "Quarn", "Version.h"), "w", encoding="utf-8") as f:
        f.write(text)


def run_timed(command):
    """Runs `command`; (wall seconds, processor seconds of the child), or
    raises with the compiler's message when it fails."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    start = time.perf_counter()
    done = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    wall = time.perf_counter() - start
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if done.returncode != 0:
        raise RuntimeError(f"{shlex.join(command)} failed:\n{done.stderr}")
    cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    return wall, cpu


def measure(compiler, flags, includes, units, runs, pin, work):
    """The lines and the median times of each unit for one compiler."""
    base = shlex.split(compiler) + shlex.split(flags) + [f"-I{d}" for d in includes]
    sources = {}
    for name, header, _ in units:
        path = os.path.join(work, re.sub(r"[^A-Za-z0-9]", "_", name) + ".cpp")
        with open(path, "w", encoding="utf-8") as f:
            f.write(f"#include <{header}>\n" if header else "int quarn_empty_unit;\n")
        sources[name] = path
    results = {}
    for name, _, _ in units:
        done = subprocess.run(base + ["-E", sources[name]], capture_output=True, text=True)
        if done.returncode != 0:
            raise RuntimeError(f"{compiler} cannot preprocess {name}:\n{done.stderr}")
        results[name] = {"lines": done.stdout.count("\n"), "wall": [], "cpu": []}
    obj = os.path.join(work, "unit.o")
    for _ in range(runs):
        for name, _, _ in units:
            wall, cpu = run_timed(pin + base + ["-c", sources[name], "-o", obj])
            results[name]["wall"].append(wall)
            results[name]["cpu"].append(cpu)
    for result in results.values():
        result["wall_median"] = statistics.median(result["wall"])
        result["cpu_median"] = statistics.median(result["cpu"])
    return results


def print_table(compiler, flags, units, results):
    print(f"\n{compiler} {flags}")
    print(f"{'unit':24} {'lines':>7} {'÷ yard':>7} {'wall ms':>8} {'÷ yard':>7} "
          f"{'cpu ms':>7} {'÷ yard':>7}  yardstick")
    for name, _, yardstick in units:
        r = results[name]
        row = f"{name:24} {r['lines']:7d} "
        if yardstick:
            y = results[yardstick]
            row += (f"{r['lines'] / y['lines']:7.3f} {r['wall_median'] * 1e3:8.1f} "
                    f"{r['wall_median'] / y['wall_median']:7.3f} {r['cpu_median'] * 1e3:7.1f} "
                    f"{r['cpu_median'] / y['cpu_median']:7.3f}  {yardstick}")
        else:
            row += (f"{'':7} {r['wall_median'] * 1e3:8.1f} {'':7} "
                    f"{r['cpu_median'] * 1e3:7.1f}")
        print(row)


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--compiler", action="append",
                        help="a compiler command, with options (repeatable)")
    parser.add_argument("--runs", type=int, default=11)
    parser.add_argument("--cpus", default=os.environ.get("QUARN_BENCH_CPUS") or "7-8",
                        help="the CPUs the compilers run on (taskset -c); empty: unpinned")
    parser.add_argument("--flags", default="-std=c++17 -O2")
    parser.add_argument("--boost", help="a folder of Boost.UUID headers measured beside")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    boost = args.boost
    if boost is None:
        # Beside the clone, or beside the folder of worktrees it is in.
        for above in (os.path.dirname(ROOT), os.path.dirname(os.path.dirname(ROOT))):
            peer = os.path.join(above, "shared", "peers", "boost-uuid-1.92")
            if os.path.isdir(peer):
                boost = peer
                break
    pin = []
    if args.cpus:
        if not shutil.which("taskset"):
            parser.error("taskset is missing (util-linux); give --cpus '' to run unpinned")
        pin = ["taskset", "-c", args.cpus]

    print(f"Boost.UUID from {boost or 'the system'}; {args.runs} runs; "
          f"CPUs {args.cpus or 'any'}")
    report = {"flags": args.flags, "runs": args.runs, "cpus": args.cpus, "boost": boost,
              "compilers": {}}
    with tempfile.TemporaryDirectory(prefix="quarn-header-cost-") as work:
        generated = os.path.join(work, "include")
        write_version_header(generated)
        includes = [os.path.join(ROOT, "include"), generated] + ([boost] if boost else [])
        for compiler in args.compiler or DEFAULT_COMPILERS:
            try:
                results = measure(compiler, args.flags, includes, UNITS, args.runs, pin, work)
            except (RuntimeError, FileNotFoundError) as error:
                print(f"\n{compiler}: left out: {error}", file=sys.stderr)
                continue
            print_table(compiler, args.flags, UNITS, results)
            report["compilers"][compiler] = {
                name: {"lines": r["lines"], "wall_median_s": r["wall_median"],
                       "cpu_median_s": r["cpu_median"]} for name, r in results.items()}
    if args.json:
        with open(args.json, "w", encoding="utf-8") as f:
            json.dump(report, f, indent=1)
    return 0 if report["compilers"] else 1


if __name__ == "__main__":
    sys.exit(main())
