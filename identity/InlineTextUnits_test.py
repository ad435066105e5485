#!/usr/bin/env python3
"""Programs of two units, one compiled for a wider instruction set (SSE4.2,
AVX, AVX2 or AVX-512's byte instructions) and one for the x86-64 baseline
(testing/InlineTextUnit.cpp), for every wider set, compiler, optimisation
level and way of reaching the inline text functions, linked in both orders.

Each program must compile and link; every function of namespace Quarn that
the plain unit can reach in the linked program (its calls, jumps and
addresses taken, followed to the end) must hold no instruction of the wider
set (other libraries' inline functions share copies between such units as
they always do, which is no concern of this library's); and the program must
run and give the right texts, on this processor and, where qemu-x86_64 is
installed, on an emulated processor that lacks the wider set (Core 2 for
SSE4.2, Nehalem for AVX and AVX2, Haswell for AVX-512). Exit status 0 when every
program passes; otherwise each failure is printed.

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
# A function of namespace Quarn, or one local to such a function (a lambda's
# call operator), not another library's template instantiated with Quarn's
# types.
QUARN_FUNCTION = re.compile(r"^_ZZ?N[KVRO]*5Quarn")
PREFIXES = {"26", "2e", "36", "3e", "64", "65", "67"}


# SSSE3's and SSE4's instructions, which no x86-64 baseline processor has.
SSE4 = re.compile(r"^(pshufb|palignr|ph(add|sub)|pmaddubsw|pabs|psign|pmulhrsw|pinsr[bdq]|"
                  r"pextr[bdq]|ptest|pblendvb|pblendw|blendv?p[sd]|pmin(sb|uw|ud|sd)|pmax(sb|uw|ud|sd)|"
                  r"pcmp[eg][qt]q|pcmpeqq|packusdw|pmov[sz]x|round[ps][sd]|dpp[sd]|insertps|"
                  r"extractps|pmuldq|pmulld|mpsadbw|phminposuw|movntdqa|pcmp[ei]str|crc32|popcnt)")


def sse4_instruction(raw, text):
    """Whether one disassembled instruction needs more than the x86-64
    baseline's SSE2: one of SSSE3's or SSE4's, or any of AVX's below."""
    return SSE4.match(text) is not None or avx_instruction(raw, text)


def avx_instruction(raw, text):
    """Whether one disassembled instruction needs AVX: a VEX prefix (0xc4 or
    0xc5, never a valid opcode in 64-bit code), a 256-bit register, or any of
    AVX-512's below."""
    data = raw.split()
    while data and data[0] in PREFIXES:
        data = data[1:]
    if data and data[0] in ("c4", "c5"):
        return True
    return "ymm" in text or avx512_instruction(raw, text)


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


# Each wider set: its flags, the number main knows it by, the test of its
# instructions, and an emulated processor without it.
SETS = {
    "sse42": (["-msse4.2"], 1, sse4_instruction, "core2duo"),
    "avx": (["-mavx"], 4, avx_instruction, "Nehalem"),
    "avx2": (["-march=x86-64-v3"], 2, avx_instruction, "Nehalem"),
    "avx512": (AVX512, 3, avx512_instruction, "Haswell"),
}


def reached_wider(program, entry, wider):
    """The functions reachable from `entry` in `program` that hold an
    instruction `wider` finds, each with its first such instruction."""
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
            if (QUARN_FUNCTION.match(name) and wider(raw, text)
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


def cell(args, wide, compiler, level, use):
    """Builds and checks the two programs of one cell; returns its failures."""
    flags, number, wider, cpu = SETS[wide]
    name = f"{wide}-{os.path.basename(compiler)}-{level}-{use}"
    where = os.path.join(args.work, name)
    os.makedirs(where, exist_ok=True)
    common = [compiler, "-std=c++17", *LEVELS[level], f"-I{args.include}",
              f"-DQUARN_UNIT_USE={USES[use]}"]
    objects = {
        "wide": (["-DQUARN_UNIT=QuarnUnitWide", *flags], "wide.o"),
        "plain": (["-DQUARN_UNIT=QuarnUnitPlain", "-DQUARN_UNIT_MAIN=1",
                   f"-DQUARN_UNIT_WIDE_SET={number}"], "plain.o"),
    }
    failures = []
    for unit_flags, output in objects.values():
        built = run([*common, *unit_flags, "-c", args.source, "-o", output], where)
        if built.returncode != 0:
            return [f"{name}: {output} does not compile:\n{built.stderr[-3000:]}"]
    for order in (["wide.o", "plain.o"], ["plain.o", "wide.o"]):
        program = f"program-{order[0][:-2]}-first"
        linked = run([compiler, *LEVELS[level], *order, f"-L{args.library}", "-lquarn-base",
                      f"-Wl,-rpath,{os.path.abspath(args.library)}", "-o", program], where)
        label = f"{name}, {order[0]} first"
        if linked.returncode != 0:
            failures.append(f"{label}: does not link:\n{linked.stderr[-3000:]}")
            continue
        path = os.path.join(where, program)
        for function, instruction in reached_wider(path, "QuarnUnitPlain", wider):
            failures.append(f"{label}: the plain unit reaches {function}: {instruction}")
        runs = [[path]]
        if args.qemu:
            runs.append([args.qemu, "-cpu", cpu, path])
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
    cells = [(wide, c, level, use) for wide in SETS for c in compilers for level in LEVELS
             for use in USES]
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
