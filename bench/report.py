#!/usr/bin/env python3
"""Turns runs of quarn-bench (--benchmark_out=FILE --benchmark_out_format=json)
into the tables of docs/performance.md: times and ratios against the peers and
baselines of the same run, heap bytes, and the machine the run was made on.

    bench/report.py [--filtered] [--before RUN.json]... RUN.json... > tables.md
    bench/report.py [--before RUN.json]... --write docs/performance.md RUN.json...
    bench/report.py [--before RUN.json]... --check docs/performance.md RUN.json...
    bench/report.py --stamp RUN.json --command TEXT [--build DIR]

Times are per item (1 / items_per_second): per key, per text, per container
member. With --benchmark_repetitions the median of each benchmark is used, and
"±N%" after a time is its coefficient of variation over the repetitions. A
ratio below 1 means Quarn.Base is faster.

Several RUN.json files are merged (a benchmark in a later file wins), so that
rows measured on different cores can share one document. --before adds the
columns of an earlier run (merged the same way) beside each row.

--write replaces, in the document, the text between each
"<!-- report: NAME -->" line and the next "<!-- end report -->" line with
the block NAME (a table with the command that made it, or the machine), draws
the figures into docs/figures/ when matplotlib is installed (and says so when
it is not), and checks that every row the prose cites as row `ID` is a row
of the tables. --check writes nothing and exits 1 when the document is not
what --write would make of the same runs.

--stamp, which bench/run calls after each run, records in RUN.json the command
that made it, the commit, the build's compiler and packages, and the machine's
processor and caches as the system reports them (/proc/cpuinfo and sysfs).

Exits with status 1 when a benchmark reported an error, when one that a row
needs is missing from the runs, or when the prose cites an unknown row; every
such row is named on stderr and shown as "missing" in its table. --filtered:
the run was limited by --benchmark_filter, so a missing benchmark is no error;
rows whose Quarn.Base benchmark is missing and tables left without rows are
left out, and a missing peer shows as "not run".
"""

import json
import os
import re
import subprocess
import sys

# ---------------------------------------------------------------------------
# The tables. To add a row, append one line to the list of its table:
#   - the row's id, short and stable (the notes cite it as row `ID`, so never
#     reuse or rename one that the notes cite);
#   - the operation as the table shows it;
#   - the Quarn.Base benchmark and the peer or baseline benchmark, by their
#     names in the run (as --benchmark_list_tests prints them);
#   - the target, or None: ("<=", x) bounds Quarn.Base time / peer time,
#     (">=", x) bounds the ratio of rates in the thread table.
# A row whose benchmark the run lacks is shown as "missing" and named on
# stderr (status 1), so a row may be added before its benchmark is built in.
# For example, in KINDS:
#   ("kinds-from-name-md5-boost", "`Identity::fromName`, MD5",
#    "Kinds_FromNameMd5", "Kinds_BoostNameMd5", ("<=", 1.0)),
# When several runs are merged, the peer or baseline of a row comes from the
# run that gave the row's own benchmark, whenever that run has it: a ratio is
# of two benchmarks of one run. Rows of one kind that are written alike go in
# one list; a new table of times goes in TIME_TABLES and BLOCKS, a new table
# of rates in BLOCKS and Report.blocks (thread_table). The rows of the text
# forms' dispatch table are made from TEXT_ROW_FORMS for every row the run
# has (Text_Row_<form>/<row>): a new form is one line there. The text-form
# figure takes its bars from TEXT_FIGURE (and every dispatch row of its forms
# that the run has), the generator figure from SLOW_FIGURE and KINDS_FIGURE,
# and the heap tables and figure their containers from MEMORY_KINDS and their
# sizes from whatever sizes the run measured.
# ---------------------------------------------------------------------------

GEN = [
    ("gen-sustained", "`Identity()`, sustained, one thread", "Gen_Identity", "Gen_ClockGettime",
     None),
    ("gen-burst", "`Identity()`, one call (bursts of 1000)", "Gen_IdentityBurst",
     "Gen_ClockGettime", ("<=", 1.3)),
    ("gen-burst-clock", "`Identity()`, one call, against a clock reading in the same bursts",
     "Gen_IdentityBurst", "Gen_ClockGettimeBurst", None),
    ("gen-burst-boost-v1", "`Identity()`, one call (bursts of 1000)", "Gen_IdentityBurst",
     "Gen_BoostV1Burst", ("<=", 1.0)),
    ("gen-burst-boost-v1-own", "`Identity()`, one call, against an unshared Boost state",
     "Gen_IdentityBurst", "Gen_BoostV1OwnStateBurst", None),
    ("gen-burst-libuuid", "`Identity()`, one call", "Gen_IdentityBurst", "Gen_UuidGenerateTime",
     ("<=", 1 / 200)),
    ("gen-sustained-libuuid", "`Identity()`, sustained", "Gen_Identity", "Gen_UuidGenerateTime",
     ("<=", 1 / 200)),
    ("gen-burst-boost", "`Identity()`, one call", "Gen_IdentityBurst", "Gen_BoostRandom", None),
    ("gen-batch", "`Identity::generate`, 1000 in one call, per key", "Gen_GenerateBurst",
     "Gen_IdentityBurst", None),
]

# The baseline of a thread row is a benchmark, a rate in keys per second, or
# a tuple of them (the smallest rate). A benchmark baseline comes from the
# run that gave the row's benchmark, when that run has it.
DESIGN_LIMIT = 10e6  # one key per 100-ns clock unit
THREADS = [
    ("thr-limit", "`Identity()`, sustained, one thread, against the design limit", "Gen_Identity",
     DESIGN_LIMIT, (">=", 0.95)),
    ("thr-2", "`Identity()`, 2 threads, aggregate rate", "Gen_IdentityThreads/real_time/threads:2",
     "Gen_IdentityThreads/real_time/threads:1", None),
    ("thr-4", "`Identity()`, 4 threads, aggregate rate", "Gen_IdentityThreads/real_time/threads:4",
     "Gen_IdentityThreads/real_time/threads:1", None),
    ("thr-8", "`Identity()`, 8 threads, aggregate rate", "Gen_IdentityThreads/real_time/threads:8",
     "Gen_IdentityThreads/real_time/threads:1", (">=", 0.85)),
    ("thr-batch-1", "`Identity::generate` of 1000, one thread",
     "Gen_GenerateThreads/real_time/threads:1", "Gen_IdentityThreads/real_time/threads:1", None),
    ("thr-batch-8", "`Identity::generate` of 1000, 8 threads, aggregate rate",
     "Gen_GenerateThreads/real_time/threads:8", "Gen_IdentityThreads/real_time/threads:8", None),
]

# The slow caller: each thread does about 300 ns of work of its own, then one
# key (or a clock reading, or nothing), 200,000 times.
def slow(kind, threads):
    return f"Gen_SlowCaller{kind}/iterations:200000/real_time/threads:{threads}"


SLOW_CALLER = [
    ("slow-1", "slow caller, `Identity()`, one thread, against the loop with a clock read",
     slow("Identity", 1), slow("Clock", 1), None),
    ("slow-8", "slow caller, `Identity()`, 8 threads, against min(the loop with a clock read, "
     "the design limit)", slow("Identity", 8), (slow("Clock", 8), DESIGN_LIMIT), (">=", 0.8)),
    ("slow-8-1", "slow caller, `Identity()`, 8 threads against one", slow("Identity", 8),
     slow("Identity", 1), (">=", 2.0)),
    ("slow-clock-8-1", "slow caller, a clock read in the key's place, 8 threads against one",
     slow("Clock", 8), slow("Clock", 1), None),
    ("slow-nothing-8-1", "slow caller, nothing in the key's place, 8 threads against one",
     slow("Nothing", 8), slow("Nothing", 1), None),
    ("slow-boost-v1-1", "slow caller, Boost `time_generator_v1`, one thread, against the loop "
     "with a clock read", slow("BoostV1", 1), slow("Clock", 1), None),
    ("slow-boost-v1-8", "slow caller, Boost `time_generator_v1`, 8 threads, against the loop "
     "with a clock read", slow("BoostV1", 8), slow("Clock", 8), None),
    ("slow-8-boost-v1", "slow caller, 8 threads: `Identity()` against Boost `time_generator_v1`",
     slow("Identity", 8), slow("BoostV1", 8), None),
]

# The other kinds of identity, one call each, beside Boost.UUID's generators.
KINDS = [
    ("kinds-random", "`Identity::random()`", "Kinds_Random", "Kinds_BoostRandom", ("<=", 1.5)),
    ("kinds-time-ordered", "`Identity::timeOrdered()`, one thread",
     "Kinds_TimeOrdered/real_time/threads:1", "Kinds_BoostTimeV7/real_time/threads:1",
     ("<=", 1.0)),
    ("kinds-from-name-sha1", "`Identity::fromName`, SHA-1, 16-byte name", "Kinds_FromNameSha1",
     "Kinds_BoostNameSha1", ("<=", 1.0)),
    ("kinds-from-name-md5", "`Identity::fromName`, MD5, 16-byte name", "Kinds_FromNameMd5",
     "Kinds_FromNameSha1", None),
]

KINDS_THREADS = [
    ("kinds-time-ordered-8-1", "`Identity::timeOrdered()`, 8 threads against one (one "
     "sequence for the process)", "Kinds_TimeOrdered/real_time/threads:8",
     "Kinds_TimeOrdered/real_time/threads:1", (">=", 2.0)),
    ("kinds-boost-v7-8-1", "Boost `time_generator_v7`, 8 threads against one (a generator "
     "per thread)", "Kinds_BoostTimeV7/real_time/threads:8",
     "Kinds_BoostTimeV7/real_time/threads:1", None),
    ("kinds-time-ordered-8-boost", "`Identity::timeOrdered()`, 8 threads against Boost "
     "`time_generator_v7` on 8 threads", "Kinds_TimeOrdered/real_time/threads:8",
     "Kinds_BoostTimeV7/real_time/threads:8", None),
]

TEXT = [
    ("to-string-libuuid", "`KeyToString`", "Text_KeyToString", "Text_UuidUnparseLower",
     ("<=", 0.3)),
    ("to-string-boost", "`KeyToString`", "Text_KeyToString", "Text_BoostToString", None),
    ("to-string-sprintf", "`KeyToString`", "Text_KeyToString", "Text_Sprintf", None),
    ("to-string-boost-chars", "`KeyToString`", "Text_KeyToString", "Text_BoostToChars",
     ("<=", 1.0)),
    ("from-string-libuuid", "`KeyFromString`", "Text_KeyFromString", "Text_UuidParse",
     ("<=", 0.08)),
    ("from-string-boost", "`KeyFromString`", "Text_KeyFromString", "Text_BoostStringGenerator",
     None),
    ("from-string-sscanf", "`KeyFromString`", "Text_KeyFromString", "Text_Sscanf", None),
    ("from-string-boost-chars", "`KeyFromString`, canonical text", "Text_KeyFromString",
     "Text_BoostFromChars", ("<=", 1.0)),
    ("from-string-boost-chars-terminated", "`KeyFromString`, canonical text",
     "Text_KeyFromString", "Text_BoostFromCharsTerminated", None),
    ("parse-strict-boost-chars", "`Identity::parse(view, Strict)`", "Text_ParseStrict",
     "Text_BoostFromChars", ("<=", 1.0)),
    ("parse-lenient", "`Identity::parse(view, Lenient)`, canonical text", "Text_ParseLenient",
     "Text_KeyFromString", ("<=", 1.1)),
    ("parse-strict-base64", "`Identity::parse(view, Strict)`, Base64", "Text_ParseBase64Strict",
     "Text_KeyFromBase64", None),
    ("to-base64", "`KeyToBase64`", "Text_KeyToBase64", "Text_KeyToString", ("<=", 1.0)),
    ("from-base64", "`KeyFromBase64`", "Text_KeyFromBase64", "Text_KeyFromString", ("<=", 1.0)),
    ("to-ints", "`KeyToInts`", "Text_KeyToInts", "Text_KeyToString", None),
    ("from-ints", "`KeyFromInts`", "Text_KeyFromInts", "Text_KeyFromString", None),
    ("identity-text", "`Identity(text)`, hyphenated", "Text_IdentityFromString", "Text_UuidParse",
     None),
    ("identity-base64", "`Identity(text)`, Base64", "Text_IdentityFromBase64", "Text_UuidParse",
     None),
    ("equal", "`==`", "Identity_Equal", "Key16_MemcmpLess", None),
    ("less", "`<`", "Identity_Less", "Key16_MemcmpLess", None),
]

# Each row of the text forms' dispatch table, each form on it: its
# benchmark is ROW_PREFIX + form + "/" + the row's name. A row appears when
# the run has it (a processor runs only the rows it supports); every build
# has the portable row. Order of the rows in the table: DISPATCH_ROWS, then
# any other the run has.
ROW_PREFIX = "Text_Row_"
DISPATCH_ROWS = ("portable", "sse2", "ssse3", "avx2", "avx512", "neon")
TEXT_ROW_FORMS = [
    # (row id stem, operation, form, peer: a benchmark, or a form on the same row)
    ("row-to-string", "`KeyToString`", "KeyToString", "Text_BoostToChars"),
    ("row-from-string", "`KeyFromString`", "KeyFromString", "Text_BoostFromChars"),
    ("row-to-base64", "`KeyToBase64`", "KeyToBase64", ("KeyToString",)),
    ("row-from-base64", "`KeyFromBase64`", "KeyFromBase64", ("KeyFromString",)),
]


def dispatch_rows(runs):
    """The dispatch rows that the runs measured, in DISPATCH_ROWS's order,
    and the portable row always."""
    found = {name.split("/", 1)[1] for name in runs.benchmarks
             if name.startswith(ROW_PREFIX) and "/" in name}
    found.add("portable")
    return ([r for r in DISPATCH_ROWS if r in found] +
            sorted(r for r in found if r not in DISPATCH_ROWS))


def text_dispatch_rows(runs):
    rows = []
    for stem, label, form, peer in TEXT_ROW_FORMS:
        for row in dispatch_rows(runs):
            other = f"{ROW_PREFIX}{peer[0]}/{row}" if isinstance(peer, tuple) else peer
            rows.append((f"{stem}-{row}", f"{label}, {row} row", f"{ROW_PREFIX}{form}/{row}",
                         other, None))
    return rows


# The container rows: each operation at each size, against the plain
# standard containers of the same name (Quarn<Kind> against Plain<Kind>).
# Targets hold at 1,000,000 members only.
CONTAINER_SIZES = (1000, 1000000)
CONTAINER_OPS = [
    # (row id stem, benchmark, container kind, operation, target at 1,000,000)
    ("list-add", "List_Add", "List", "`IdentityList` add", ("<=", 0.9)),
    ("list-contains", "List_Contains", "List", "`IdentityList` contains", ("<=", 1.0)),
    ("list-remove", "List_Remove", "List", "`IdentityList` remove", None),
    ("list-walk", "List_Walk", "List", "walk with `ConstSetIterator`", ("<=", 1.2)),
    ("morphism-add", "Morphism_Add", "Morphism", "`Morphism` add", None),
    ("morphism-find", "Morphism_Find", "Morphism", "`Morphism` find", None),
    ("indexmap-new", "IndexMap_New", "IndexMap", "`IndexMap` index, new", None),
    ("indexmap-known", "IndexMap_Known", "IndexMap", "`IndexMap` index, known", None),
    ("oim-add", "ObjectIndexMap_Add", "ObjectIndexMap", "`ObjectIndexMap` add", None),
    ("oim-index", "ObjectIndexMap_Index", "ObjectIndexMap", "`ObjectIndexMap` index", None),
    ("oim-identity", "ObjectIndexMap_Identity", "ObjectIndexMap", "`ObjectIndexMap` identity",
     None),
    ("objectmap-bind", "ObjectMap_Bind", "ObjectMap", "`ObjectMap` bind", ("<=", 1.0)),
    ("objectmap-find", "ObjectMap_Find", "ObjectMap", "`ObjectMap` find", ("<=", 1.0)),
    ("objectmap-merge", "ObjectMap_Merge", "ObjectMap", "`ObjectMap` merge", None),
]


def container_rows():
    rows = []
    for size in CONTAINER_SIZES:
        suffix = "1k" if size == 1000 else "1m" if size == 1000000 else str(size)
        for stem, op, kind, label, target in CONTAINER_OPS:
            rows.append((f"{stem}-{suffix}", f"{label} at {size:,}", f"{op}<Quarn{kind}>/{size}",
                         f"{op}<Plain{kind}>/{size}", target if size == 1000000 else None))
    return rows


# Heap bytes per member at 1,000,000, from the counting operator new:
# (row id, container, benchmark, plain benchmark, bound on requested and
# usable bytes per member).
HEAP = [
    ("heap-list", "`IdentityList`", "List_Add<QuarnList>/1000000", "List_Add<PlainList>/1000000",
     ("<=", 48)),
    ("heap-morphism", "`Morphism`", "Morphism_Add<QuarnMorphism>/1000000",
     "Morphism_Add<PlainMorphism>/1000000", None),
    ("heap-indexmap", "`IndexMap`", "IndexMap_New<QuarnIndexMap>/1000000",
     "IndexMap_New<PlainIndexMap>/1000000", None),
    ("heap-oim", "`ObjectIndexMap`", "ObjectIndexMap_Add<QuarnObjectIndexMap>/1000000",
     "ObjectIndexMap_Add<PlainObjectIndexMap>/1000000", None),
    ("heap-objectmap", "`ObjectMap`", "ObjectMap_Bind<QuarnObjectMap>/1000000",
     "ObjectMap_Bind<PlainObjectMap>/1000000", None),
]

# The containers of bench/MemoryBench.cpp: (label, kind, the plain
# containers that hold the same). Memory_Held<Quarn<kind>>/N beside
# Memory_Held<Plain<kind>>/N at every N the run has.
MEMORY_KINDS = [
    ("`IdentityList`", "List", "`std::set`"),
    ("`Grouping`", "Grouping", "`std::set` of pointers"),
    ("`Morphism`", "Morphism", "`std::map` + `std::set`"),
    ("`IndexMap`", "IndexMap", "`std::map` + counter"),
    ("`ObjectIndexMap`", "ObjectIndexMap", "two `std::map`s"),
    ("`ObjectMap`", "ObjectMap", "`std::map` + `std::set`"),
]
MEMORY_BOUND = 96  # bytes a container may hold above its plain containers
LIST_BOUND_PER_MEMBER = 48.5  # IdentityList at 1,000,000
REMOVAL = [  # (label, kind) of Memory_AfterRemoval<kind, random order>
    ("`IdentityList`", "QuarnList"),
    ("`std::set`", "PlainList"),
    ("`ObjectMap`", "QuarnObjectMap"),
    ("`std::map` + `std::set`", "PlainObjectMap"),
]

DUMP = [
    ("dump", "`ObjectMap::dump`", "Dump_ObjectMap", "Dump_Ostringstream", ("<=", 0.1)),
]

# The text-form figure: for each form, its Quarn.Base benchmark (with every
# dispatch row the run has, named ROW_PREFIX + the benchmark's name without
# "Text_" + "/" + the row, e.g. Text_Row_KeyToString/avx2) and its peers as
# (legend, benchmark); "Boost" in a legend is followed by the version.
TEXT_FIGURE = [
    ("to hyphenated", "Text_KeyToString",
     [("libuuid", "Text_UuidUnparseLower"), ("Boost to_string", "Text_BoostToString"),
      ("Boost to_chars", "Text_BoostToChars")]),
    ("from hyphenated", "Text_KeyFromString",
     [("libuuid", "Text_UuidParse"), ("Boost string_generator", "Text_BoostStringGenerator"),
      ("Boost from_chars", "Text_BoostFromChars")]),
    ("parse Strict", "Text_ParseStrict", [("Boost from_chars", "Text_BoostFromChars")]),
    ("to Base64", "Text_KeyToBase64", []),
    ("from Base64", "Text_KeyFromBase64", []),
]

# The generator figure: keys per second of the slow caller's loop on one and
# on 8 threads, (legend, benchmark kind of slow()); and the other kinds' time
# per key beside Boost's, (group, [(legend, benchmark)]).
SLOW_FIGURE = [
    ("nothing in the key's place", "Nothing"),
    ("a clock read", "Clock"),
    ("Identity()", "Identity"),
    ("Boost time_generator_v1", "BoostV1"),
]
KINDS_FIGURE = [
    ("random", [("Quarn.Base", "Kinds_Random"), ("Boost", "Kinds_BoostRandom")]),
    ("time-ordered", [("Quarn.Base", "Kinds_TimeOrdered/real_time/threads:1"),
                      ("Boost", "Kinds_BoostTimeV7/real_time/threads:1")]),
    ("name, SHA-1", [("Quarn.Base", "Kinds_FromNameSha1"), ("Boost", "Kinds_BoostNameSha1")]),
    ("name, MD5", [("Quarn.Base", "Kinds_FromNameMd5")]),
]

# The tables of times: block name -> rows. A new table of times is one
# entry here and one in BLOCKS, and a "<!-- report: NAME -->" block in the
# document.
TIME_TABLES = {
    "gen": GEN,
    "kinds": KINDS,
    "text": TEXT,
    "containers": container_rows(),
    "dump": DUMP,
}

# The blocks of docs/performance.md, in the order they are printed without
# --write: (block name, heading).
BLOCKS = [
    ("machine", None),
    ("gen", "Generation (time per key)"),
    ("threads", "Generation on several threads (aggregate keys per second)"),
    ("slow-caller",
     "The slow caller (aggregate loops per second, each with one key or its stand-in)"),
    ("kinds", "Kinds of identity (time per key)"),
    ("kinds-threads", "Time-ordered keys on several threads (aggregate keys per second)"),
    ("text", "Text forms and comparison (time per key)"),
    ("text-rows", "Text forms on each dispatch row (time per key)"),
    ("containers", "Containers (time per member handled)"),
    ("heap", "Heap bytes per member (the benchmark's counting operator new)"),
    ("memory", "Heap memory per container (bytes in use, `mallinfo2`)"),
    ("memory-worst", None),
    ("memory-removal", None),
    ("dump", "Report of 100,000 bindings (time per binding)"),
    ("figures", None),
]
FIGURE_DIR = "figures"  # beside the document
HEAP_FIGURE = "heap-bytes.png"
EXCESS_FIGURE = "heap-excess.png"
TEXT_FORMS_FIGURE = "text-forms.png"
GENERATORS_FIGURE = "generators.png"


# ---------------------------------------------------------------------------
# Runs
# ---------------------------------------------------------------------------

class Runs:
    """The benchmarks of one or more runs, merged: name -> median entry (or
    the single entry), with the coefficient of variation where there was one,
    and the stamp of the run each came from."""

    def __init__(self, paths):
        self.paths = paths
        self.benchmarks = {}
        self.cv = {}
        self.errors = {}
        self.origin = {}  # name -> index into self.stamps
        self.stamps = []
        self.contexts = []
        self.files = []  # per run: name -> (entry, coefficient of variation or None)
        for path in paths:
            with open(path) as f:
                data = json.load(f)
            context = data.get("context", {})
            index = len(self.stamps)
            self.stamps.append(context.get("quarn", {}))
            self.contexts.append(context)
            singles = {}
            for b in data["benchmarks"]:
                # A benchmark timed by hand (the bursts) is named as if it
                # were not, so that runs from before it was match.
                name = b.get("run_name", b["name"]).replace("/manual_time", "")
                if b.get("error_occurred"):
                    self.errors[name] = b.get("error_message", "error")
                    self.benchmarks.pop(name, None)
                    continue
                if b.get("run_type") == "aggregate":
                    if b.get("aggregate_name") == "median":
                        self.benchmarks[name] = b
                        self.origin[name] = index
                        self.errors.pop(name, None)
                        if self.cv.get(name, {}).get("_file") != index:
                            self.cv.pop(name, None)
                    elif b.get("aggregate_name") == "cv":
                        self.cv[name] = dict(b, _file=index)
                else:
                    singles.setdefault(name, b)
            for name, b in singles.items():
                if self.origin.get(name) != index:
                    self.benchmarks[name] = b
                    self.origin[name] = index
                    self.errors.pop(name, None)
                    self.cv.pop(name, None)
            self.files.append({name: (b, self.cv.get(name)) for name, b in self.benchmarks.items()
                               if self.origin[name] == index})

    def run_of(self, name, run=None):
        """The index of the run that gives benchmark `name`: `run` when that
        run has it (so that a ratio compares two benchmarks of one run), else
        the last run that has it."""
        if run is not None and name in self.files[run]:
            return run
        return self.origin.get(name)

    def get(self, name, run=None):
        run = self.run_of(name, run)
        return None if run is None else self.files[run][name][0]

    def spread(self, name, run=None):
        """The coefficient of variation of a benchmark's rate, or None."""
        run = self.run_of(name, run)
        c = None if run is None else self.files[run][name][1]
        if c is None:
            return None
        # A cv aggregate holds fractions in place of rates and times.
        return c.get("items_per_second", c.get("real_time"))

    def command(self, index):
        stamp = self.stamps[index]
        text = stamp.get("command")
        if not text:
            return f"a run without a stamp ({os.path.basename(self.paths[index])})"
        commit = stamp.get("commit")
        return f"`{text}`" + (f" at {commit}" if commit else "")


def ns_per_item(b):
    rate = b.get("items_per_second") if b else None
    return 1e9 / rate if rate else None


def fmt_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns" if ns >= 10 else f"{ns:.2f} ns"


def fmt_time(runs, name, run=None):
    text = fmt_ns(ns_per_item(runs.get(name, run)))
    cv = runs.spread(name, run)
    return text if cv is None else f"{text} ±{cv * 100:.0f}%"


def fmt_ratio(x):
    return f"{x:.3g}"


def header(*columns):
    """A table's two header lines; a column named with a trailing ">" is
    right-aligned (numbers), the others left."""
    names = [c.rstrip(">") for c in columns]
    rules = ["---:" if c.endswith(">") else "---" for c in columns]
    return ["| " + " | ".join(names) + " |", "|" + "|".join(rules) + "|"]


def verdict(ratio, target):
    if target is None or ratio is None:
        return ("" if target is None else target_text(target)), ""
    op, bound = target
    met = ratio <= bound if op == "<=" else ratio >= bound
    return target_text(target), "yes" if met else "**no**"


def target_text(target):
    op, bound = target
    bound_text = f"{bound:.3g}" if bound >= 0.01 else f"1/{round(1 / bound)}"
    return f"{'≤' if op == '<=' else '≥'} {bound_text}"


# ---------------------------------------------------------------------------
# Tables
# ---------------------------------------------------------------------------

class Report:
    def __init__(self, after, before, filtered):
        self.after = after
        self.before = before
        self.filtered = filtered
        self.missing = []
        self.rows = set()  # the ids of every row defined
        self.used = set()  # indexes of the after runs that gave a row
        self.used_before = set()

    def need(self, name, runs=None, run=None):
        """The benchmark `name` of the after runs (or of `runs`), taken from
        run index `run` when that run has it, or None; a missing one is
        recorded unless the run was filtered."""
        runs = runs or self.after
        if name in runs.errors:
            if runs is self.after:
                self.missing.append(f"{name}: {runs.errors[name]}")
            return None
        b = runs.get(name, run)
        if b is None:
            if runs is self.after and not self.filtered:
                self.missing.append(f"{name}: not in the run")
            return None
        (self.used if runs is self.after else self.used_before).add(runs.run_of(name, run))
        return b

    def was(self, name, run=None):
        """The benchmark `name` of the before runs, or None."""
        return self.need(name, self.before, run) if self.before else None

    def made_by(self):
        """The line that names the commands of the runs a table came from."""
        after = sorted(self.used)
        self.used = set()
        before = sorted(self.used_before)
        self.used_before = set()
        if not after:
            return ""
        text = "Made by " + " and ".join(self.after.command(i) for i in after)
        if before:
            text += "; before: " + " and ".join(self.before.command(i) for i in before)
        return text + ", then `bench/report.py`."

    def table(self, head, lines):
        made = self.made_by()
        if not lines and self.filtered:
            return None
        return "\n".join(([made, ""] if made else []) + head + lines)

    def time_table(self, rows):
        lines = []
        for row, label, mine, peer, target in rows:
            self.rows.add(row)
            a = self.need(mine)
            # The peer of the run that gave the row's benchmark, when it has one.
            run = self.after.run_of(mine)
            b = self.need(peer, run=run)
            if a is None and self.filtered:
                continue
            ta, tb = ns_per_item(a), ns_per_item(b)
            ratio = ta / tb if ta and tb else None
            bound, met = verdict(ratio, target)
            mine_text = (fmt_time(self.after, mine) if a else
                         "failed" if mine in self.after.errors else "missing")
            peer_text = (fmt_time(self.after, peer, run) if b else
                         "failed" if peer in self.after.errors else
                         "not run" if self.filtered else "missing")
            ratio_text = fmt_ratio(ratio) if ratio is not None else ""
            if self.before:
                wa = self.was(mine)
                was_run = self.before.run_of(mine)
                wb = self.was(peer, was_run)
                ba, bb = ns_per_item(wa), ns_per_item(wb)
                before_text = fmt_time(self.before, mine) if wa else "not run"
                change = fmt_ratio(ta / ba) if ta and ba else ""
                before_ratio = fmt_ratio(ba / bb) if ba and bb else ""
                lines.append(f"| {row} | {label} | {before_text} | {mine_text} | {change} | "
                             f"`{peer}` | {peer_text} | {before_ratio} | {ratio_text} | {bound} "
                             f"| {met} |")
            else:
                lines.append(f"| {row} | {label} | {mine_text} | `{peer}` | {peer_text} | "
                             f"{ratio_text} | {bound} | {met} |")
        if self.before:
            head = header("row", "operation", "before>", "after>", "after / before>",
                          "peer or baseline", "peer time>", "ratio before>", "ratio after>",
                          "target", "met")
        else:
            head = header("row", "operation", "Quarn.Base>", "peer or baseline", "peer time>",
                          "ratio>", "target", "met")
        return self.table(head, lines)

    def thread_table(self, rows):
        lines = []

        def rate_of(runs, baseline, run):
            """The baseline's rate: a rate, a benchmark's (of run index `run`
            when that run has it), or the smallest of a tuple of them."""
            if isinstance(baseline, tuple):
                rates = [rate_of(runs, b, run) for b in baseline]
                return None if None in rates else min(rates)
            if isinstance(baseline, float):
                return baseline
            b = (self.need(baseline, run=run) if runs is self.after else
                 self.was(baseline, run))
            return b["items_per_second"] if b else None

        for row, label, mine, baseline, target in rows:
            self.rows.add(row)
            a = self.need(mine)
            if a is None and self.filtered:
                continue
            base = rate_of(self.after, baseline, self.after.run_of(mine))
            rate = a["items_per_second"] if a else None
            ratio = rate / base if rate and base else None
            bound, met = verdict(ratio, target)
            dup = a.get("duplicates") if a else None
            if dup:
                met = "**no**"
            checked = f"{a['keys_checked']:,.0f}" if a and "keys_checked" in a else ""
            rate_text = f"{rate / 1e6:.2f} M" if rate else "missing"
            base_text = f"{base / 1e6:.2f} M" if base else "missing"
            cells = [row, label]
            if self.before:
                w = self.was(mine)
                wbase = rate_of(self.before, baseline, self.before.run_of(mine))
                cells += [f"{w['items_per_second'] / 1e6:.2f} M" if w else "not run"]
                cells += [rate_text, base_text,
                          fmt_ratio(w["items_per_second"] / wbase) if w and wbase else ""]
            else:
                cells += [rate_text, base_text]
            cells += [fmt_ratio(ratio) if ratio else "", bound, met, checked,
                      "" if dup is None else f"{dup:.0f}"]
            lines.append("| " + " | ".join(cells) + " |")
        if self.before:
            head = header("row", "operation", "keys/s before>", "keys/s after>", "baseline>",
                          "ratio before>", "ratio after>", "target", "met", "keys checked>",
                          "duplicates>")
        else:
            head = header("row", "operation", "keys/s>", "baseline>", "ratio>", "target", "met",
                          "keys checked>", "duplicates>")
        return self.table(head, lines)

    def heap_table(self):
        lines = []
        for row, label, mine, peer, target in HEAP:
            self.rows.add(row)
            a, b = self.need(mine), self.need(peer)
            if a is None and self.filtered:
                continue
            req = a.get("heap_B_per_member") if a else None
            usable = a.get("usable_B_per_member") if a else None
            bound, met = ("", "")
            if target is not None:
                bound = target_text(target)
                if req is not None and usable is not None:
                    met = "yes" if max(req, usable) <= target[1] + 0.5 else "**no**"
            cells = [row, label]
            if self.before:
                w = self.was(mine)
                cells.append(f"{w['heap_B_per_member']:.1f}" if w else "not run")
            cells += [f"{req:.1f}" if req is not None else "missing",
                      f"{usable:.1f}" if usable is not None else "missing",
                      f"{b['heap_B_per_member']:.1f}" if b else "missing",
                      f"{b['usable_B_per_member']:.1f}" if b else "missing", bound, met]
            lines.append("| " + " | ".join(cells) + " |")
        head = header("row", "container at 1,000,000",
                      *(["requested before>"] if self.before else []), "requested>",
                      "malloc_usable_size>", "plain requested>", "plain usable>", "target", "met")
        return self.table(head, lines)

    # The heap tables of bench/MemoryBench.cpp.

    def memory_sizes(self):
        sizes = set()
        for runs in filter(None, (self.after, self.before)):
            for name in runs.benchmarks:
                m = re.fullmatch(r"Memory_Held<\w+>/(\d+)/iterations:1", name)
                if m:
                    sizes.add(int(m.group(1)))
        return sorted(sizes)

    def held(self, runs, kind, n, mark=True):
        name = f"Memory_Held<{kind}>/{n}/iterations:1"
        b = (self.need(name) if runs is self.after else self.was(name)) if mark else runs.get(name)
        return b["B_per_container"] if b else None

    def memory_table(self):
        sizes = self.memory_sizes()
        self.rows.update(f"held-{kind.lower()}" for _, kind, _ in MEMORY_KINDS)
        if not sizes:
            return self.table([], []) if self.filtered else self.absent("Memory_Held")
        per_member = [n for n in sizes if n >= 10000]
        head = header("row", "container", *(
            f"{n:,}" + (" (per member)" if n in per_member else "") + ">" for n in sizes))
        lines = []
        for label, kind, plain_label in MEMORY_KINDS:
            row = f"held-{kind.lower()}"
            self.rows.add(row)
            plain = {n: self.held(self.after, f"Plain{kind}", n) for n in sizes}
            series = [("plain (" + plain_label + ")", None, self.after, f"Plain{kind}")]
            if self.before:
                series.append(("before", plain_of(self.before, kind, sizes), self.before,
                               f"Quarn{kind}"))
            series.append(("after" if self.before else "Quarn.Base", plain, self.after,
                           f"Quarn{kind}"))
            for name, baseline, runs, k in series:
                cells = []
                for n in sizes:
                    held = self.held(runs, k, n)
                    if held is None:
                        cells.append("missing" if runs is self.after and not self.filtered
                                     else "")
                        continue
                    text = f"{held / n:.2f}" if n in per_member else f"{held:,.0f}"
                    if baseline is not None and baseline.get(n) is not None:
                        excess = held - baseline[n]
                        text += (f" ({excess / n:+.2f})" if n in per_member else
                                 f" ({excess:+,.0f})")
                        over = excess > MEMORY_BOUND or (
                            kind == "List" and n >= 1000000 and held / n > LIST_BOUND_PER_MEMBER)
                        if over:
                            text = f"**{text}**"
                    cells.append(text)
                lines.append(f"| {row} | {label}: {name} | " + " | ".join(cells) + " |")
        return self.table(head, lines)

    def absent(self, what):
        self.missing.append(f"{what}: no such benchmark in the run")
        return self.table([], [f"No `{what}` benchmark in the run."])

    def worst_table(self):
        lines = []
        for label, kind, _ in MEMORY_KINDS:
            row = f"worst-{kind.lower()}"
            self.rows.add(row)
            name = f"Memory_WorstExcess<Quarn{kind}, Plain{kind}>/5000/iterations:1"
            a = self.need(name)
            if a is None and self.filtered:
                continue
            cells = [row, label]
            if self.before:
                w = self.was(name)
                cells.append(worst_text(w) if w else "not run")
            cells.append(worst_text(a) if a else "missing")
            cells.append(over_text(a) if a else "")
            lines.append("| " + " | ".join(cells) + " |")
        largest = ["before: largest excess>", "after: largest excess>"] if self.before else [
            "largest excess>"]
        head = header("row", "container", *largest, f"above {MEMORY_BOUND} B at sizes")
        return self.table(head, lines)

    def removal_table(self):
        lines = []
        for label, kind in REMOVAL:
            row = f"removal-{kind.lower()}"
            self.rows.add(row)
            cells = [row, label]
            any_run = False
            for random in ("false", "true"):
                name = f"Memory_AfterRemoval<{kind}, {random}>/iterations:1"
                if self.before:
                    w = self.was(name)
                    cells.append(f"{w['B_held']:,.0f} B" if w else "not run")
                a = self.need(name)
                any_run = any_run or a is not None
                cells.append(f"{a['B_held']:,.0f} B" if a else "missing")
            if any_run or not self.filtered:
                lines.append("| " + " | ".join(cells) + " |")
        if self.before:
            head = header("row", "container", "order of adding, before>",
                          "order of adding, after>", "random order, before>",
                          "random order, after>")
        else:
            head = header("row", "container", "in the order of adding>", "at random>")
        return self.table(head, lines)

    def figures_block(self, drawn):
        if not drawn:
            return None
        return "\n\n".join(f"![{alt}]({FIGURE_DIR}/{name})" for name, alt in drawn)

    def blocks(self, drawn=()):
        made = {name: self.time_table(rows) for name, rows in TIME_TABLES.items()}
        made.update({
            "machine": machine_text(self.after),
            "threads": self.thread_table(THREADS),
            "slow-caller": self.thread_table(SLOW_CALLER),
            "kinds-threads": self.thread_table(KINDS_THREADS),
            "text-rows": self.time_table(text_dispatch_rows(self.after)),
            "heap": self.heap_table(),
            "memory": self.memory_table(),
            "memory-worst": self.worst_table(),
            "memory-removal": self.removal_table(),
            "figures": self.figures_block(drawn),
        })
        return made


def plain_of(runs, kind, sizes):
    out = {}
    for n in sizes:
        b = runs.get(f"Memory_Held<Plain{kind}>/{n}/iterations:1")
        out[n] = b["B_per_container"] if b else None
    return out


def worst_text(b):
    return f"+{b['worst_excess_B']:,.0f} B at {b['worst_at']:,.0f}"


def over_text(b):
    if b.get("last_over", 0) <= 0:
        return "none"
    return f"{b['first_over']:,.0f} to {b['last_over']:,.0f}"


# ---------------------------------------------------------------------------
# The machine and the stamp
# ---------------------------------------------------------------------------

def read(path):
    try:
        with open(path) as f:
            return f.read().strip()
    except OSError:
        return None


def processor():
    """The processor as /proc/cpuinfo and sysfs report it."""
    info = {}
    text = read("/proc/cpuinfo") or ""
    first = text.split("\n\n")[0]
    for line in first.splitlines():
        key, _, value = line.partition(":")
        info[key.strip()] = value.strip()
    flags = set(info.get("flags", "").split())
    simd = [name for flag, name in [
        ("sse2", "SSE2"), ("ssse3", "SSSE3"), ("sse4_2", "SSE4.2"), ("avx2", "AVX2"),
        ("avx512f", "AVX-512F"), ("avx512bw", "AVX-512BW"), ("avx512vl", "AVX-512VL"),
        ("avx512vbmi", "AVX-512VBMI"), ("asimd", "ASIMD")] if flag in flags]
    caches = []
    base = "/sys/devices/system/cpu/cpu0/cache"
    for entry in sorted(os.listdir(base)) if os.path.isdir(base) else []:
        if not entry.startswith("index"):
            continue
        d = os.path.join(base, entry)
        shared = read(os.path.join(d, "shared_cpu_list")) or ""
        caches.append({"level": int(read(os.path.join(d, "level")) or 0),
                       "type": read(os.path.join(d, "type")),
                       "size": read(os.path.join(d, "size")),
                       "shared": cpu_count(shared)})
    return {
        "model_name": info.get("model name") or info.get("Processor") or "unknown processor",
        "vendor": info.get("vendor_id"),
        "family": info.get("cpu family"),
        "model": info.get("model"),
        "stepping": info.get("stepping"),
        "hypervisor": "hypervisor" in flags,
        "cpus": os.cpu_count(),
        "simd": simd,
        "caches": caches,
        "os": os_name(),
    }


def cpu_count(cpu_list):
    count = 0
    for part in filter(None, cpu_list.split(",")):
        lo, _, hi = part.partition("-")
        count += int(hi or lo) - int(lo) + 1
    return count


def os_name():
    for line in (read("/etc/os-release") or "").splitlines():
        if line.startswith("PRETTY_NAME="):
            return line.split("=", 1)[1].strip('"')
    return None


def output_of(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def stamp(path, command, build):
    with open(path) as f:
        data = json.load(f)
    here = os.path.dirname(os.path.abspath(__file__))
    commit = output_of(["git", "-C", here, "rev-parse", "--short", "HEAD"])
    # Changes under docs/ build nothing into the program.
    if commit and output_of(["git", "-C", os.path.dirname(here), "status", "--porcelain",
                             "--untracked-files=no", "--", ".", ":!docs"]):
        commit += " with uncommitted changes"
    compiler = None
    cache = read(os.path.join(build, "CMakeCache.txt")) if build else None
    if cache:
        m = re.search(r"^CMAKE_CXX_COMPILER:\w+=(.+)$", cache, re.M)
        if m:
            compiler = output_of([m.group(1), "--version"]).splitlines()[:1]
            compiler = compiler[0] if compiler else None
        m = re.search(r"^QUARN_BOOST_UUID_PEER:\w+=(.+)$", cache, re.M)
        peer = m.group(1) if m else None
    else:
        peer = None
    packages = output_of(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n", "libbenchmark-dev",
                          "uuid-dev", "libboost-dev"])
    data.setdefault("context", {})["quarn"] = {
        "command": command,
        "commit": commit or None,
        "compiler": compiler,
        "packages": dict(line.split(" ", 1) for line in packages.splitlines() if " " in line),
        "boost_uuid_peer": os.path.basename(peer) if peer else None,
        "machine": processor(),
    }
    # Only what the tables read is kept: medians and coefficients of
    # variation (or single runs), one benchmark a line.
    unread = {"family_index", "per_family_instance_index", "repetition_index", "threads",
              "iterations", "cpu_time", "aggregate_unit", "time_unit"}
    data["benchmarks"] = [{k: v for k, v in b.items() if k not in unread}
                          for b in data.get("benchmarks", [])
                          if b.get("aggregate_name") in (None, "median", "cv")]
    with open(path, "w") as f:
        f.write('{"context": ' + json.dumps(data["context"], indent=1) + ',\n"benchmarks": [\n')
        f.write(",\n".join(json.dumps(b) for b in data["benchmarks"]))
        f.write("\n]}\n")


def size_text(size):
    m = re.fullmatch(r"(\d+)K", size or "")
    if not m:
        return size or "?"
    kib = int(m.group(1))
    return f"{kib // 1024} MiB" if kib % 1024 == 0 and kib >= 1024 else f"{kib} KiB"


def machine_text(runs):
    """The machine, compiler and packages of the after runs, as stamped."""
    lines = []
    seen = set()
    for index, stamp_ in enumerate(runs.stamps):
        m = stamp_.get("machine")
        if not m:
            lines.append(f"Run {os.path.basename(runs.paths[index])} has no stamp: its machine is "
                         "not known.")
            continue
        caches = []
        for c in m.get("caches", []):
            kind = {"Data": "d", "Instruction": "i", "Unified": ""}.get(c["type"], "")
            where = "per core" if c["shared"] == 1 else f"shared by {c['shared']} CPUs"
            caches.append(f"L{c['level']}{kind} {size_text(c['size'])} {where}")
        text = (f"{m['model_name']} ({m.get('vendor')}, family {m.get('family')} model "
                f"{m.get('model')} stepping {m.get('stepping')})"
                f"{', a virtual machine' if m.get('hypervisor') else ''}, {m.get('cpus')} CPUs; "
                f"caches: {', '.join(caches) or 'not reported'}; "
                f"instruction sets: {', '.join(m.get('simd', [])) or 'none of note'}; "
                f"{m.get('os') or 'unknown system'}")
        pk = stamp_.get("packages", {})
        tools = [stamp_.get("compiler")] + [f"{p} {v}" for p, v in sorted(pk.items())]
        if stamp_.get("boost_uuid_peer"):
            tools.append(f"Boost.UUID peer {stamp_['boost_uuid_peer']}")
        text += "; " + ", ".join(t for t in tools if t) + "."
        context = runs.contexts[index]
        load = context.get("load_avg")
        if load:
            text += " Load average at the start: " + ", ".join(f"{x:.2f}" for x in load) + "."
        key = (text, stamp_.get("command"))
        if key in seen:
            continue
        seen.add(key)
        lines.append(f"- {runs.command(index)}, {context.get('date', '')[:16]}: {text}")
    return "\n".join(lines)


# ---------------------------------------------------------------------------
# Figures
# ---------------------------------------------------------------------------

def draw_figures(report, folder):
    """Draws the figures into `folder`; returns [(file, alt text)] drawn, or
    None when matplotlib is not installed."""
    try:
        import matplotlib
        matplotlib.use("Agg")
        import matplotlib.pyplot as plt
    except ImportError:
        print("matplotlib is not installed (apt-get install python3-matplotlib): the figures "
              "are not drawn, the tables are.", file=sys.stderr)
        return None
    os.makedirs(folder, exist_ok=True)
    drawn = []
    if heap_figure(report, plt, os.path.join(folder, HEAP_FIGURE)):
        drawn.append((HEAP_FIGURE, "Heap bytes against members, each container beside its plain "
                      "containers, log-log"))
    if excess_figure(report, plt, os.path.join(folder, EXCESS_FIGURE)):
        drawn.append((EXCESS_FIGURE, "Heap bytes above the plain containers against members, "
                      "each container, with the bound"))
    if text_figure(report, plt, os.path.join(folder, TEXT_FORMS_FIGURE)):
        drawn.append((TEXT_FORMS_FIGURE, "Time per key of each text form, each dispatch row "
                      "beside libuuid and Boost"))
    if generators_figure(report, plt, os.path.join(folder, GENERATORS_FIGURE)):
        drawn.append((GENERATORS_FIGURE, "The slow caller's keys per second on one and 8 "
                      "threads, and the time per key of each kind beside Boost"))
    return drawn


def heap_figure(report, plt, path):
    sizes = report.memory_sizes()
    if not sizes:
        return False
    columns = 3
    rows = (len(MEMORY_KINDS) + columns - 1) // columns
    fig, axes = plt.subplots(rows, columns, figsize=(12, 4 * rows), squeeze=False)
    for ax, (label, kind, plain_label) in zip(axes.flat, MEMORY_KINDS):
        series = [("plain: " + plain_label.replace("`", ""), report.after, f"Plain{kind}",
                   dict(color="grey", marker="s", linestyle="-"))]
        if report.before:
            series.append(("Quarn.Base before", report.before, f"Quarn{kind}",
                           dict(color="tab:orange", marker="x", linestyle="--")))
        series.append(("Quarn.Base" + (" after" if report.before else ""), report.after,
                       f"Quarn{kind}", dict(color="tab:blue", marker="o", linestyle="-")))
        for name, runs, k, style in series:
            points = [(n, report.held(runs, k, n, mark=False)) for n in sizes]
            points = [(n, h) for n, h in points if h is not None and h > 0]
            if points:
                ax.plot([n for n, _ in points], [h for _, h in points], label=name,
                        markersize=4, **style)
        bound = [(n, report.held(report.after, f"Plain{kind}", n, mark=False)) for n in sizes]
        bound = [(n, h + MEMORY_BOUND) for n, h in bound if h is not None]
        if bound:
            ax.plot([n for n, _ in bound], [h for _, h in bound], color="grey", linestyle=":",
                    linewidth=1, label=f"plain + {MEMORY_BOUND} B (the bound)")
        ax.set_xscale("symlog", linthresh=1)
        ax.set_yscale("log")
        ax.set_xlim(0, max(sizes) * 1.5)
        ax.set_title(label.replace("`", ""))
        ax.set_xlabel("members (0, then log scale)")
        ax.set_ylabel("heap bytes per container")
        ax.grid(True, which="major", alpha=0.3)
        ax.legend(fontsize=8)
    for ax in list(axes.flat)[len(MEMORY_KINDS):]:
        ax.set_visible(False)
    fig.suptitle("Heap bytes in use per container (glibc mallinfo2), bench/MemoryBench.cpp")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


def excess_figure(report, plt, path):
    """Each container's bytes above its plain containers against members:
    what the log-log figure cannot show."""
    sizes = report.memory_sizes()
    if not sizes:
        return False
    fig, ax = plt.subplots(figsize=(9, 5))
    highest = MEMORY_BOUND
    for label, kind, _ in MEMORY_KINDS:
        points = []
        for n in sizes:
            mine = report.held(report.after, f"Quarn{kind}", n, mark=False)
            plain = report.held(report.after, f"Plain{kind}", n, mark=False)
            if mine is not None and plain is not None:
                points.append((n, mine - plain))
        if points:
            ax.plot([n for n, _ in points], [e for _, e in points], marker="o", markersize=4,
                    label=label.replace("`", ""))
            highest = max([highest] + [e for _, e in points])
    ax.axhline(MEMORY_BOUND, color="grey", linestyle=":", label=f"the bound, +{MEMORY_BOUND} B")
    ax.axhline(0, color="black", linewidth=0.5)
    ax.set_xscale("symlog", linthresh=1)
    ax.set_yscale("symlog", linthresh=100)
    ax.set_ylim(top=highest * 10)
    ax.set_xlim(0, max(sizes) * 1.5)
    ax.set_xlabel("members (0, then log scale)")
    ax.set_ylabel("bytes above the plain containers (linear to ±100, then log)")
    ax.set_title("Heap bytes above the plain containers, per container (glibc mallinfo2)")
    ax.grid(True, which="major", alpha=0.3)
    ax.legend(fontsize=8)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


def boost_version(runs):
    """The Boost.UUID that the run measured, as its stamp names it."""
    for stamp_ in runs.stamps:
        peer = stamp_.get("boost_uuid_peer")
        if peer:
            m = re.search(r"\d+(\.\d+)+", peer)
            return m.group(0) if m else peer
        version = stamp_.get("packages", {}).get("libboost-dev")
        if version:
            return ".".join(version.split(".")[:2])
    return None


def text_figure(report, plt, path):
    runs = report.after
    boost = boost_version(runs)
    groups = []  # (form, [(legend, ns)])
    for form, bench, peers in TEXT_FIGURE:
        bars = []
        if runs.get(bench):
            bars.append(("Quarn.Base, as dispatched", ns_per_item(runs.get(bench))))
        prefix = ROW_PREFIX + bench[len("Text_"):] + "/"
        for row in dispatch_rows(runs):
            if runs.get(prefix + row):
                bars.append((f"Quarn.Base {row} row", ns_per_item(runs.get(prefix + row))))
        for legend, peer in peers:
            if runs.get(peer):
                if legend.startswith("Boost") and boost:
                    legend = legend.replace("Boost", f"Boost.UUID {boost}", 1)
                bars.append((legend, ns_per_item(runs.get(peer))))
        if bars:
            groups.append((form, bars))
    if not groups:
        return False
    legends = []
    for _, bars in groups:
        for legend, _ in bars:
            if legend not in legends:
                legends.append(legend)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    if len(legends) > len(colours):
        colours = plt.get_cmap("tab20").colors
    width = 0.8 / max(len(bars) for _, bars in groups)
    fig, ax = plt.subplots(figsize=(max(8, 2.4 * len(groups)), 5))
    labelled = set()
    top = 0
    for g, (_, bars) in enumerate(groups):
        # The bars a form has, centred on its place.
        for k, (legend, ns) in enumerate(bars):
            x = g + (k - (len(bars) - 1) / 2) * width
            colour = colours[legends.index(legend) % len(colours)]
            ax.bar([x], [ns], width, color=colour,
                   label=None if legend in labelled else legend)
            labelled.add(legend)
            ax.annotate(fmt_ns(ns), (x, ns), ha="center", va="bottom", fontsize=7, rotation=90,
                        xytext=(0, 2), textcoords="offset points")
            top = max(top, ns)
    ax.set_xticks(range(len(groups)))
    ax.set_xticklabels([form for form, _ in groups])
    ax.set_yscale("log")
    ax.set_ylim(top=top * 4)
    ax.set_ylabel("ns per key (log scale)")
    ax.set_title("Text forms: time per key (median of the repetitions)")
    handles, labels = ax.get_legend_handles_labels()
    order = sorted(range(len(labels)), key=lambda i: legends.index(labels[i]))
    ax.legend([handles[i] for i in order], [labels[i] for i in order], fontsize=8, ncol=2)
    ax.grid(True, axis="y", which="major", alpha=0.3)
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


def generators_figure(report, plt, path):
    """Left: the slow caller's aggregate rate on one and on 8 threads, each
    loop of one run; right: the time per key of each kind beside Boost's."""
    runs = report.after
    boost = boost_version(runs)
    boost_legend = f"Boost.UUID {boost}" if boost else "Boost"
    slow_bars = []  # (legend, [rate at 1 thread, rate at 8 threads])
    for legend, kind in SLOW_FIGURE:
        eight = slow(kind, 8)
        run = runs.run_of(eight)
        rates = [runs.get(slow(kind, 1), run), runs.get(eight, run)]
        if any(rates):
            slow_bars.append((legend.replace("Boost", boost_legend, 1),
                              [b["items_per_second"] / 1e6 if b else 0 for b in rates]))
    kinds = []  # (group, [(legend, ns)])
    for group, bars in KINDS_FIGURE:
        present = [(legend.replace("Boost", boost_legend, 1), ns_per_item(runs.get(b)))
                   for legend, b in bars if runs.get(b)]
        if present:
            kinds.append((group, present))
    if not slow_bars and not kinds:
        return False
    panels = [p for p in (slow_bars and "slow", kinds and "kinds") if p]
    fig, axes = plt.subplots(1, len(panels), figsize=(6 * len(panels), 5), squeeze=False)
    colours = plt.rcParams["axes.prop_cycle"].by_key()["color"]
    for ax, panel in zip(axes.flat, panels):
        if panel == "slow":
            width = 0.8 / len(slow_bars)
            for k, (legend, rates) in enumerate(slow_bars):
                xs = [g + (k - (len(slow_bars) - 1) / 2) * width for g in range(2)]
                ax.bar(xs, rates, width, label=legend, color=colours[k % len(colours)])
                for x, r in zip(xs, rates):
                    if r:
                        ax.annotate(f"{r:.2f} M", (x, r), ha="center", va="bottom", fontsize=7,
                                    rotation=90, xytext=(0, 2), textcoords="offset points")
            ax.axhline(DESIGN_LIMIT / 1e6, color="grey", linestyle=":",
                       label=f"design limit, {DESIGN_LIMIT / 1e6:.0f} M keys/s")
            ax.set_xticks(range(2))
            ax.set_xticklabels(["one thread", "8 threads, aggregate"])
            ax.set_ylabel("million loops per second")
            ax.set_title("The slow caller: ~300 ns of work, then one key")
            top = max(max(r) for _, r in slow_bars)
            ax.set_ylim(top=max(top, DESIGN_LIMIT / 1e6) * 1.3)
            ax.legend(fontsize=8, loc="upper left")
        else:
            legends = []
            for _, bars in kinds:
                legends += [legend for legend, _ in bars if legend not in legends]
            width = 0.8 / max(len(bars) for _, bars in kinds)
            labelled = set()
            for g, (_, bars) in enumerate(kinds):
                for k, (legend, ns) in enumerate(bars):
                    x = g + (k - (len(bars) - 1) / 2) * width
                    ax.bar([x], [ns], width, color=colours[legends.index(legend) % len(colours)],
                           label=None if legend in labelled else legend)
                    labelled.add(legend)
                    ax.annotate(fmt_ns(ns), (x, ns), ha="center", va="bottom", fontsize=7,
                                xytext=(0, 2), textcoords="offset points")
            ax.set_xticks(range(len(kinds)))
            ax.set_xticklabels([group for group, _ in kinds])
            ax.set_ylabel("ns per key, one thread")
            ax.set_title("Kinds of identity: one call")
            ax.legend(fontsize=8)
        ax.grid(True, axis="y", alpha=0.3)
    fig.suptitle("Generators (median of the repetitions)")
    fig.tight_layout()
    fig.savefig(path, dpi=100)
    plt.close(fig)
    return True


# ---------------------------------------------------------------------------
# The document
# ---------------------------------------------------------------------------

BLOCK = re.compile(r"(<!-- report: ([\w-]+) -->\n)(.*?)(<!-- end report -->)", re.S)
# "row `a`", "rows `a`, `b` and `c`": the ids a sentence of the notes cites.
CITATION = re.compile(r"\brows?\s+((?:`[a-z0-9-]+`(?:,\s*|\s+and\s+|\s+or\s+|\s+to\s+)?)+)")


def fill(document, blocks, maker="bench/report.py"):
    """The document with each block replaced, and the problems met: a block
    of the document that `blocks` lacks, or one of `blocks` that the document
    lacks. Blocks that are None (nothing of them in these runs: a filtered
    run's tables, or the figures without matplotlib) are left as they were."""
    problems = []

    def replace(m):
        name = m.group(2)
        if name not in blocks:
            problems.append(f"the document has a block {name!r} that {maker} does not make")
            return m.group(0)
        text = blocks[name]
        if text is None:
            return m.group(0)
        return m.group(1) + "\n" + text.strip("\n") + "\n\n" + m.group(4)

    new = BLOCK.sub(replace, document)
    present = {m.group(2) for m in BLOCK.finditer(document)}
    problems += [f"the document has no block {name!r}" for name in blocks if name not in present]
    return new, problems


def update(document, blocks, check, maker, more_problems=lambda text: []):
    """Writes `blocks` into the document at path `document`, or with `check`
    only compares; names every problem on stderr (`more_problems` of the
    document's text add to fill's). Returns the exit status."""
    old = read(document)
    if old is None:
        print(f"{document}: cannot read it", file=sys.stderr)
        return 2
    new, problems = fill(old, blocks, maker)
    problems += more_problems(old)
    for p in problems:
        print(f"{document}: {p}", file=sys.stderr)
    status = 1 if problems else 0
    if check:
        if new != old:
            print(f"{document} is not what {maker} makes: run it without --check",
                  file=sys.stderr)
            status = 1
    elif new != old:
        with open(document, "w") as f:
            f.write(new)
    return status


def citations(document):
    """The row ids that the prose (the text outside the blocks) cites."""
    prose = BLOCK.sub("", document)
    return {row for group in CITATION.findall(prose) for row in re.findall(r"`([a-z0-9-]+)`", group)}


def main(argv):
    args = argv[1:]
    if args[:1] == ["--stamp"]:
        try:
            path = args[1]
            command = args[args.index("--command") + 1]
        except (IndexError, ValueError):
            print(__doc__, file=sys.stderr)
            return 2
        build = args[args.index("--build") + 1] if "--build" in args else None
        stamp(path, command, build)
        return 0
    filtered = False
    before, after = [], []
    write = check = None
    i = 0
    while i < len(args):
        a = args[i]
        if a == "--filtered":
            filtered = True
        elif a in ("--before", "--write", "--check") and i + 1 < len(args):
            i += 1
            if a == "--before":
                before.append(args[i])
            elif a == "--write":
                write = args[i]
            else:
                check = args[i]
        elif a.startswith("--") or not a:
            print(__doc__, file=sys.stderr)
            return 2
        else:
            after.append(a)
        i += 1
    if not after or (write and check):
        print(__doc__, file=sys.stderr)
        return 2
    report = Report(Runs(after), Runs(before) if before else None, filtered)
    document = write or check
    drawn = None
    if write:
        drawn = draw_figures(report, os.path.join(os.path.dirname(write), FIGURE_DIR))
    elif check:
        # The figures a check expects are the ones the document links.
        text = read(check) or ""
        drawn = [(name, alt) for alt, name in
                 re.findall(r"!\[([^\]]*)\]\(" + FIGURE_DIR + r"/([\w.-]+)\)", text)]
    blocks = report.blocks(drawn or ())
    status = 0
    if document:

        def unknown_rows(text):
            return [f"the notes cite row `{r}`, which no table has"
                    for r in sorted(citations(text) - report.rows)]
        status = update(document, blocks, check, "bench/report.py", unknown_rows)
    else:
        out = []
        for name, heading in BLOCKS:
            text = blocks[name]
            if text is None or name == "figures":
                continue
            if heading:
                out.append(f"### {heading}\n")
            out.append(text + "\n")
        if filtered and all(blocks[n] is None for n, _ in BLOCKS if n not in ("machine",
                                                                             "figures")):
            print("No row of the table was run: the filter left out every benchmark it needs.",
                  file=sys.stderr)
        print("\n".join(out))
    if report.missing:
        print("Missing or failed benchmarks:\n  " + "\n  ".join(dict.fromkeys(report.missing)),
              file=sys.stderr)
        status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
