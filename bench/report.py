#!/usr/bin/env python3
"""Turns one run of quarn-bench (--benchmark_format=json, or
--benchmark_out=FILE) into a markdown table of ratios against the peers and
baselines of the same run.

    bench/report.py [--filtered] run.json > table.md

Times are per item (1 / items_per_second): per key, per text, per container
member. With --benchmark_repetitions the median of each benchmark is used.
A ratio below 1 means Quarn.Base is faster. Exits with status 1 when a
benchmark reported an error, or when one that the table needs is missing
from the run. --filtered: the run was limited by --benchmark_filter, so a
missing benchmark is no error; rows whose Quarn.Base benchmark is missing
and tables left without rows are left out, and a missing peer shows as
"not run".
"""

import json
import sys

# (operation, Quarn.Base benchmark, peer benchmark, target or None)
# A target ("<=", x) bounds Quarn time / peer time; (">=", x) bounds the
# ratio of rates, used for the thread rows.
GEN = [
    ("`Identity()`, sustained, one thread", "Gen_Identity", "Gen_ClockGettime", None),
    ("`Identity()`, one call (bursts of 1000)", "Gen_IdentityBurst", "Gen_ClockGettime", ("<=", 1.5)),
    ("`Identity()`, one call", "Gen_IdentityBurst", "Gen_UuidGenerateTime", ("<=", 1 / 200)),
    ("`Identity()`, sustained", "Gen_Identity", "Gen_UuidGenerateTime", ("<=", 1 / 200)),
    ("`Identity()`, one call", "Gen_IdentityBurst", "Gen_BoostRandom", None),
    ("`Identity::generate`, 1000 in one call, per key", "Gen_GenerateBurst", "Gen_IdentityBurst",
     None),
]
# The baseline of a thread row is a benchmark, or a rate in keys per second.
DESIGN_LIMIT = 10e6  # one key per 100-ns clock unit
THREADS = [
    ("`Identity()`, sustained, one thread, against the design limit", "Gen_Identity",
     DESIGN_LIMIT, (">=", 0.95)),
    ("`Identity()`, 2 threads, aggregate rate", "Gen_IdentityThreads/real_time/threads:2",
     "Gen_IdentityThreads/real_time/threads:1", None),
    ("`Identity()`, 4 threads, aggregate rate", "Gen_IdentityThreads/real_time/threads:4",
     "Gen_IdentityThreads/real_time/threads:1", None),
    ("`Identity()`, 8 threads, aggregate rate", "Gen_IdentityThreads/real_time/threads:8",
     "Gen_IdentityThreads/real_time/threads:1", (">=", 0.85)),
    ("`Identity::generate` of 1000, one thread", "Gen_GenerateThreads/real_time/threads:1",
     "Gen_IdentityThreads/real_time/threads:1", None),
    ("`Identity::generate` of 1000, 8 threads, aggregate rate",
     "Gen_GenerateThreads/real_time/threads:8", "Gen_IdentityThreads/real_time/threads:8", None),
]
TEXT = [
    ("`KeyToString`", "Text_KeyToString", "Text_UuidUnparseLower", ("<=", 0.3)),
    ("`KeyToString`", "Text_KeyToString", "Text_BoostToString", None),
    ("`KeyToString`", "Text_KeyToString", "Text_Sprintf", None),
    ("`KeyFromString`", "Text_KeyFromString", "Text_UuidParse", ("<=", 0.08)),
    ("`KeyFromString`", "Text_KeyFromString", "Text_BoostStringGenerator", None),
    ("`KeyFromString`", "Text_KeyFromString", "Text_Sscanf", None),
    ("`KeyToBase64`", "Text_KeyToBase64", "Text_KeyToString", ("<=", 1.0)),
    ("`KeyFromBase64`", "Text_KeyFromBase64", "Text_KeyFromString", ("<=", 1.0)),
    ("`KeyToInts`", "Text_KeyToInts", "Text_KeyToString", None),
    ("`KeyFromInts`", "Text_KeyFromInts", "Text_KeyFromString", None),
    ("`Identity(text)`, hyphenated", "Text_IdentityFromString", "Text_UuidParse", None),
    ("`Identity(text)`, Base64", "Text_IdentityFromBase64", "Text_UuidParse", None),
    ("`==`", "Identity_Equal", "Key16_MemcmpLess", None),
    ("`<`", "Identity_Less", "Key16_MemcmpLess", None),
]


def containers():
    rows = []
    plain = {"List": "PlainList", "Morphism": "PlainMorphism", "IndexMap": "PlainIndexMap",
             "ObjectIndexMap": "PlainObjectIndexMap", "ObjectMap": "PlainObjectMap"}
    ops = [
        ("List_Add", "QuarnList", "`IdentityList` add", ("<=", 0.9)),
        ("List_Contains", "QuarnList", "`IdentityList` contains", ("<=", 1.0)),
        ("List_Remove", "QuarnList", "`IdentityList` remove", None),
        ("List_Walk", "QuarnList", "walk with `ConstSetIterator`", ("<=", 1.2)),
        ("Morphism_Add", "QuarnMorphism", "`Morphism` add", None),
        ("Morphism_Find", "QuarnMorphism", "`Morphism` find", None),
        ("IndexMap_New", "QuarnIndexMap", "`IndexMap` index, new", None),
        ("IndexMap_Known", "QuarnIndexMap", "`IndexMap` index, known", None),
        ("ObjectIndexMap_Add", "QuarnObjectIndexMap", "`ObjectIndexMap` add", None),
        ("ObjectIndexMap_Index", "QuarnObjectIndexMap", "`ObjectIndexMap` index", None),
        ("ObjectIndexMap_Identity", "QuarnObjectIndexMap", "`ObjectIndexMap` identity", None),
        ("ObjectMap_Bind", "QuarnObjectMap", "`ObjectMap` bind", ("<=", 1.0)),
        ("ObjectMap_Find", "QuarnObjectMap", "`ObjectMap` find", ("<=", 1.0)),
        ("ObjectMap_Merge", "QuarnObjectMap", "`ObjectMap` merge", None),
    ]
    for size in (1000, 1000000):
        for op, mine, label, target in ops:
            peer = plain[mine[len("Quarn"):]]
            rows.append((f"{label} at {size:,}", f"{op}<{mine}>/{size}", f"{op}<{peer}>/{size}",
                         target if size == 1000000 else None))
    return rows


def load(path):
    with open(path) as f:
        data = json.load(f)
    runs = {}
    errors = {}
    for b in data["benchmarks"]:
        name = b.get("run_name", b["name"])
        if b.get("error_occurred"):
            errors[name] = b.get("error_message", "error")
            continue
        if b.get("run_type") == "aggregate":
            if b.get("aggregate_name") != "median":
                continue
            runs[name] = b  # the median wins over single iterations
        elif name not in runs or runs[name].get("run_type") != "aggregate":
            runs[name] = b
    return data.get("context", {}), runs, errors


def ns_per_item(b):
    rate = b.get("items_per_second")
    return 1e9 / rate if rate else None


def fmt_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns" if ns >= 10 else f"{ns:.2f} ns"


def verdict(ratio, target):
    if target is None:
        return "", ""
    op, bound = target
    met = ratio <= bound if op == "<=" else ratio >= bound
    bound_text = f"{bound:.3g}" if bound >= 0.01 else f"1/{round(1 / bound)}"
    return f"{'≤' if op == '<=' else '≥'} {bound_text}", "yes" if met else "**no**"


MEMORY_KINDS = [("`IdentityList`", "List"), ("`Grouping`", "Grouping"), ("`Morphism`", "Morphism"),
                ("`IndexMap`", "IndexMap"), ("`ObjectIndexMap`", "ObjectIndexMap"),
                ("`ObjectMap`", "ObjectMap")]
MEMORY_SIZES = [0, 1, 2, 4, 16, 17, 100, 1000, 1000000]


def memory_tables(runs, out):
    """The heap bytes of MemoryBench.cpp, when the run has them."""
    if not any(name.startswith("Memory_") for name in runs):
        return
    out.append("### Heap bytes held per container (mallinfo2; bound: at most 96 B above the plain "
               "containers)\n")
    out.append("| container | " + " | ".join(f"{n:,}" for n in MEMORY_SIZES) + " | worst, sizes 0 to 5,000 |")
    out.append("|---|" + "---:|" * (len(MEMORY_SIZES) + 1))
    for label, kind in MEMORY_KINDS:
        cells = []
        for n in MEMORY_SIZES:
            a = runs.get(f"Memory_Held<Quarn{kind}>/{n}/iterations:1")
            b = runs.get(f"Memory_Held<Plain{kind}>/{n}/iterations:1")
            if a is None or b is None:
                cells.append("")
                continue
            mine, plain = a["B_per_container"], b["B_per_container"]
            if n >= 1000000:
                text = f"{mine / n:.1f} / {plain / n:.1f} B per member"
            else:
                text = f"{mine:,.0f} / {plain:,.0f}"
            ok = mine - plain <= 96
            if kind == "List" and n >= 1000000:
                ok = ok and mine / n <= 48.5
            cells.append(text if ok else f"**{text}**")
        w = runs.get(f"Memory_WorstExcess<Quarn{kind}, Plain{kind}>/5000/iterations:1")
        worst = "" if w is None else f"+{w['worst_excess_B']:,.0f} at {w['worst_at']:,.0f}"
        if w is not None and w.get("last_over", 0) > 0:
            worst += f"; above 96 at {w['first_over']:,.0f} to {w['last_over']:,.0f}"
        out.append(f"| {label} (Quarn.Base / plain) | " + " | ".join(cells) + f" | {worst} |")
    out.append("")
    out.append("| held after removing all but one of 1,000,000 | in the order of adding | at random |")
    out.append("|---|---:|---:|")
    for label, kind in [("`IdentityList`", "QuarnList"), ("`std::set`", "PlainList"),
                        ("`ObjectMap`", "QuarnObjectMap"), ("`std::map` + `std::set`", "PlainObjectMap")]:
        cells = []
        for order in ("false", "true"):
            b = runs.get(f"Memory_AfterRemoval<{kind}, {order}>/iterations:1")
            cells.append("" if b is None else f"{b['B_held']:,.0f} B")
        out.append(f"| {label} | " + " | ".join(cells) + " |")
    out.append("")


def main(argv):
    filtered = "--filtered" in argv[1:]
    paths = [a for a in argv[1:] if a != "--filtered"]
    if len(paths) != 1 or len(argv) - 1 != len(paths) + filtered:
        print(__doc__, file=sys.stderr)
        return 2
    context, runs, errors = load(paths[0])
    missing = []
    out = []

    def get(name):
        if name in errors:
            missing.append(f"{name}: {errors[name]}")
            return None
        b = runs.get(name)
        if b is None and not filtered:
            missing.append(f"{name}: not in the run")
        return b

    def table(head, lines):
        # A table left without rows by a filtered run is left out.
        if lines or not filtered:
            out.extend(head + lines + [""])

    def time_table(title, rows):
        lines = []
        for label, mine, peer, target in rows:
            a, b = get(mine), get(peer)
            if a is not None and b is None and filtered and peer not in errors:
                lines.append(f"| {label} | {fmt_ns(ns_per_item(a))} | `{peer}` | not run | | | |")
            if a is None or b is None:
                continue
            ta, tb = ns_per_item(a), ns_per_item(b)
            ratio = ta / tb
            bound, met = verdict(ratio, target)
            lines.append(f"| {label} | {fmt_ns(ta)} | `{peer}` | {fmt_ns(tb)} | {ratio:.3g} "
                         f"| {bound} | {met} |")
        table([f"### {title}\n",
               "| operation | Quarn.Base | peer or baseline | peer time | ratio | target | met |",
               "|---|---:|---|---:|---:|---|---|"], lines)

    time_table("Generation (time per key)", GEN)

    lines = []
    for label, mine, one, target in THREADS:
        a = get(mine)
        b = {"items_per_second": one} if isinstance(one, float) else get(one)
        if a is None or b is None:
            continue
        ratio = a["items_per_second"] / b["items_per_second"]
        bound, met = verdict(ratio, target)
        dup = a.get("duplicates")
        if dup is not None and dup != 0:
            met = "**no**"
        checked = f"{a['keys_checked']:,.0f}" if "keys_checked" in a else ""
        lines.append(f"| {label} | {a['items_per_second'] / 1e6:.2f} M | "
                     f"{b['items_per_second'] / 1e6:.2f} M | {ratio:.3g} | {bound} | {met} | "
                     f"{checked} | {'' if dup is None else f'{dup:.0f}'} |")
    table(["### Generation on several threads (aggregate keys per second)\n",
           "| operation | keys/s | baseline | ratio | target | met | keys checked | duplicates |",
           "|---|---:|---:|---:|---|---|---:|---:|"], lines)

    time_table("Text forms and comparison (time per key)", TEXT)
    time_table("Containers (time per member handled)", containers())

    lines = []
    for label, op, mine, peer, target in [
            ("`IdentityList`", "List_Add", "QuarnList", "PlainList", ("<=", 48)),
            ("`Morphism`", "Morphism_Add", "QuarnMorphism", "PlainMorphism", None),
            ("`IndexMap`", "IndexMap_New", "QuarnIndexMap", "PlainIndexMap", None),
            ("`ObjectIndexMap`", "ObjectIndexMap_Add", "QuarnObjectIndexMap", "PlainObjectIndexMap",
             None),
            ("`ObjectMap`", "ObjectMap_Bind", "QuarnObjectMap", "PlainObjectMap", None)]:
        a, b = get(f"{op}<{mine}>/1000000"), get(f"{op}<{peer}>/1000000")
        if a is None or b is None:
            continue
        req, usable = a["heap_B_per_member"], a["usable_B_per_member"]
        bound, met = verdict(usable, target)
        if target is not None:
            met = "yes" if max(req, usable) <= target[1] + 0.5 else "**no**"
        lines.append(f"| {label} | {req:.1f} | {usable:.1f} | {b['heap_B_per_member']:.1f} | "
                     f"{b['usable_B_per_member']:.1f} | {bound} | {met} |")
    table(["### Heap bytes per member (the benchmark's counting operator new)\n",
           "| container at 1,000,000 | requested | malloc_usable_size | plain peer requested "
           "| peer usable | target | met |",
           "|---|---:|---:|---:|---:|---|---|"], lines)

    memory_tables(runs, out)

    time_table("Report of 100,000 bindings (time per binding)", [
        ("`ObjectMap::dump`", "Dump_ObjectMap", "Dump_Ostringstream", ("<=", 0.1))])

    if filtered and not out:
        print("No row of the table was run: the filter left out every benchmark it needs.",
              file=sys.stderr)
    print("\n".join(out))
    if missing:
        print("Missing or failed benchmarks:\n  " + "\n  ".join(missing), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
