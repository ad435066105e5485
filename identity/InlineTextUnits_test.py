#!/usr/bin/env python3
"""Programs of two units, one compiled for AVX-512's byte instructions and
one without (testing/InlineTextUnit.cpp), for every compiler, optimisation
level and way of reaching the inline text functions, linked in both orders.

Each program must compile and link; every function of namespace Quarn that
the plain unit can reach in the linked program (its calls, jumps and
addresses taken, followed to the end) must hold no AVX-512 instruction
(other libraries' inline functions share copies between such units as they
always do, which is no concern of this library's); and the program must run and give the
right texts, on this processor and, where qemu-x86_64 is installed, on an
emulated Haswell (which has no AVX-512). Exit status 0 when every program
passes; otherwise each failure is printed.

  InlineTextUnits_test.py --source testing/InlineTextUnit.cpp \\
      --include include --library BUILD_DIR --work DIR [--compiler CXX]...
"""

import argparse
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys

AVX512 = ["-mavx512f", "-mavx512bw", "-mavx512vl", "-mavx512vbmi"]
LEVELS = {"O0": ["-O0"], "O1": ["-O1"], "O2": ["-O2"], "lto": ["-O2", "-flto"]}
USES = {"address": 1, "transform": 2, "direct": 3}

FUNCTION = re.compile(r"^([0-9a-f]+) <(.+)>:$")
INSTRUCTION = re.compile(r"^\s+[0-9a-f]+:\t([0-9a-f ]+)\t(.*)$")
REFERENCE = re.compile(r"<([^>+]+)(?:\+0x[0-9a-f]+)?>")
PREFIXES = {"26", "2e", "36", "3e", "64", "65", "67"}


def avx512_instruction(raw, text):
    """Whether one disassembled instruction needs AVX-512: an EVEX prefix
    (0x62, never a valid opcode in 64-bit code), a 512-bit register, or a
    mask register."""
    data = raw.split()
    while data and data[0] in PREFIXES:
        data = data[1:]
    if data and data[0] == "62":
        return True
    return "zmm" in text or re.search(r"%k[0-7]\b", text) is not None


def reached_avx512(program, entry):
    """The functions reachable from `entry` in `program` that hold AVX-512
    instructions, each with its first such instruction."""
    listing = subprocess.run(["objdump", "-d", "-w", program],
                             capture_output=True, text=True, check=True).stdout
    functions, current = {}, None
    for line in listing.splitlines():
        header = FUNCTION.match(line)
        if header:
            current = functions.setdefault(header.group(2), [])
            continue
        if current is None:
            continue
        instruction = INSTRUCTION.match(line)
        if instruction:
            current.append((instruction.group(1), instruction.group(2)))
    found, seen, queue = [], {entry}, [entry]
    while queue:
        name = queue.pop()
        for raw, text in functions.get(name, []):
            if ("5Quarn" in name and avx512_instruction(raw, text)
                    and not any(f[0] == name for f in found)):
                found.append((name, text.strip()))
            for target in REFERENCE.findall(text):
                if target in functions and target not in seen and "@plt" not in target:
                    seen.add(target)
                    queue.append(target)
    if entry not in functions:
        found.append((entry, "not found in the program"))
    return found


def run(command, cwd):
    return subprocess.run(command, cwd=cwd, capture_output=True, text=True)


def cell(args, compiler, level, use):
    """Builds and checks the two programs of one cell; returns its failures."""
    name = f"{os.path.basename(compiler)}-{level}-{use}"
    where = os.path.join(args.work, name)
    os.makedirs(where, exist_ok=True)
    common = [compiler, "-std=c++17", *LEVELS[level], f"-I{args.include}",
              f"-DQUARN_UNIT_USE={USES[use]}"]
    objects = {
        "avx512": (["-DQUARN_UNIT=QuarnUnitAvx512", *AVX512], "avx512.o"),
        "plain": (["-DQUARN_UNIT=QuarnUnitPlain", "-DQUARN_UNIT_MAIN=1"], "plain.o"),
    }
    failures = []
    for flags, output in objects.values():
        built = run([*common, *flags, "-c", args.source, "-o", output], where)
        if built.returncode != 0:
            return [f"{name}: {output} does not compile:\n{built.stderr[-3000:]}"]
    for order in (["avx512.o", "plain.o"], ["plain.o", "avx512.o"]):
        program = f"program-{order[0][:-2]}-first"
        linked = run([compiler, *LEVELS[level], *order, f"-L{args.library}", "-lquarn-base",
                      f"-Wl,-rpath,{os.path.abspath(args.library)}", "-o", program], where)
        label = f"{name}, {order[0]} first"
        if linked.returncode != 0:
            failures.append(f"{label}: does not link:\n{linked.stderr[-3000:]}")
            continue
        path = os.path.join(where, program)
        for function, instruction in reached_avx512(path, "QuarnUnitPlain"):
            failures.append(f"{label}: the plain unit reaches {function}: {instruction}")
        runs = [[path]]
        if args.qemu:
            runs.append([args.qemu, "-cpu", "Haswell", path])
        for command in runs:
            ran = run(command, where)
            if ran.returncode != 0:
                failures.append(f"{label}: {' '.join(command[:-1] + [program])} exits "
                                f"{ran.returncode}{' (SIGILL)' if ran.returncode in (132, -4) else ''}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True)
    parser.add_argument("--include", required=True)
    parser.add_argument("--library", required=True, help="the folder of libquarn-base.so")
    parser.add_argument("--work", required=True)
    parser.add_argument("--compiler", action="append", help="default: g++ and clang++")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    args.source = os.path.abspath(args.source)
    args.include = os.path.abspath(args.include)
    args.library = os.path.abspath(args.library)
    args.qemu = shutil.which("qemu-x86_64")
    compilers = args.compiler or ["g++", "clang++"]
    missing = [c for c in compilers if shutil.which(c) is None]
    if missing:
        print(f"compilers not found: {' '.join(missing)}")
        return 1
    cells = [(c, level, use) for c in compilers for level in LEVELS for use in USES]
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        results = list(pool.map(lambda c: cell(args, *c), cells))
    failures = [f for result in results for f in result]
    for failure in failures:
        print(failure)
    print(f"{len(cells)} cells, {2 * len(cells)} programs, {len(failures)} failures"
          f"{'' if args.qemu else ' (no qemu-x86_64: run natively only)'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
