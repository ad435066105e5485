"""The rows of the tables of docs/performance.md.

To add a row, append one `Row` to the list of its table:
  - id: short and stable (the notes cite it as row `ID`, so never reuse or
    rename one that the notes cite);
  - operation: as the table shows it;
  - mine, peer: the Quarn.Base benchmark and the peer or baseline benchmark,
    by their names in the run (as --benchmark_list_tests prints them);
  - target: None, at_most(x) (a bound on Quarn.Base time / peer time, or on
    heap bytes per member) or at_least(x) (a bound on the ratio of rates of a
    thread table).
For example, in KINDS:
    Row("kinds-from-name-md5-boost", "`Identity::fromName`, MD5",
        "Kinds_FromNameMd5", "Kinds_BoostNameMd5", at_most(1.0)),
A row whose benchmark the run lacks is shown as "missing" and named on stderr
(status 1), so a row may be added before its benchmark is built in. When
several runs are merged, the peer or baseline of a row comes from the run that
gave the row's own benchmark, whenever that run has it: a ratio is of two
benchmarks of one run.

A new table is a list here, one `Block` in tables.BLOCKS and a
"<!-- report: NAME -->" block in the document. The rows of the text forms'
dispatch table are made from TEXT_ROW_FORMS for every row the run has
(Text_Row_<form>/<row>): a new form is one line there. The container rows
are made from CONTAINER_OPS at each of CONTAINER_SIZES; the heap tables
take their containers from MEMORY_KINDS and their sizes from whatever sizes
the run measured. The figures' bars are listed in figures.py. The rows of
whole processes and headers (PROCESSES, header_rows) are `Whole`s, which
name the quantity they compare.
"""

from collections import namedtuple

from .processes import header, process

Row = namedtuple("Row", "id operation mine peer target", defaults=(None,))
Target = namedtuple("Target", "op bound")


def at_most(bound):
    return Target("<=", bound)


def at_least(bound):
    return Target(">=", bound)


GEN = [
    Row("gen-sustained", "`Identity()`, sustained, one thread", "Gen_Identity",
        "Gen_ClockGettime"),
    Row("gen-burst", "`Identity()`, one call (bursts of 1000)", "Gen_IdentityBurst",
        "Gen_ClockGettime", at_most(1.3)),
    Row("gen-burst-clock", "`Identity()`, one call, against a clock reading in the same bursts",
        "Gen_IdentityBurst", "Gen_ClockGettimeBurst"),
    Row("gen-burst-boost-v1", "`Identity()`, one call (bursts of 1000)", "Gen_IdentityBurst",
        "Gen_BoostV1Burst", at_most(1.0)),
    Row("gen-burst-boost-v1-own", "`Identity()`, one call, against an unshared Boost state",
        "Gen_IdentityBurst", "Gen_BoostV1OwnStateBurst"),
    Row("gen-burst-libuuid", "`Identity()`, one call", "Gen_IdentityBurst",
        "Gen_UuidGenerateTime", at_most(1 / 200)),
    Row("gen-sustained-libuuid", "`Identity()`, sustained", "Gen_Identity",
        "Gen_UuidGenerateTime", at_most(1 / 200)),
    Row("gen-burst-boost", "`Identity()`, one call", "Gen_IdentityBurst", "Gen_BoostRandom"),
    Row("gen-batch", "`Identity::generate`, 1000 in one call, per key", "Gen_GenerateBurst",
        "Gen_IdentityBurst"),
    Row("gen-time-sorted", "`Identity::timeSorted()`, one call, against `Identity()`",
        "Gen_TimeSortedBurst", "Gen_IdentityBurst", at_most(1.1)),
    Row("gen-time-sorted-boost-v6", "`Identity::timeSorted()`, one call (bursts of 1000)",
        "Gen_TimeSortedBurst", "Gen_BoostV6Burst", at_most(1.0)),
]

# The baseline (peer) of a thread row is a benchmark, a rate in keys per
# second, or a tuple of them (the smallest rate). A benchmark baseline comes
# from the run that gave the row's benchmark, when that run has it.
DESIGN_LIMIT = 10e6  # one key per 100-ns clock unit
THREADS = [
    Row("thr-limit", "`Identity()`, sustained, one thread, against the design limit",
        "Gen_Identity", DESIGN_LIMIT, at_least(0.95)),
    Row("thr-2", "`Identity()`, 2 threads, aggregate rate",
        "Gen_IdentityThreads/real_time/threads:2", "Gen_IdentityThreads/real_time/threads:1"),
    Row("thr-4", "`Identity()`, 4 threads, aggregate rate",
        "Gen_IdentityThreads/real_time/threads:4", "Gen_IdentityThreads/real_time/threads:1"),
    Row("thr-8", "`Identity()`, 8 threads, aggregate rate",
        "Gen_IdentityThreads/real_time/threads:8", "Gen_IdentityThreads/real_time/threads:1",
        at_least(0.85)),
    Row("thr-batch-1", "`Identity::generate` of 1000, one thread",
        "Gen_GenerateThreads/real_time/threads:1", "Gen_IdentityThreads/real_time/threads:1"),
    Row("thr-batch-8", "`Identity::generate` of 1000, 8 threads, aggregate rate",
        "Gen_GenerateThreads/real_time/threads:8", "Gen_IdentityThreads/real_time/threads:8"),
]


def slow(kind, threads):
    """The slow caller: each thread does about 300 ns of work of its own, then
    one key (or a clock reading, or nothing), 200,000 times."""
    return f"Gen_SlowCaller{kind}/iterations:200000/real_time/threads:{threads}"


SLOW_CALLER = [
    Row("slow-1", "slow caller, `Identity()`, one thread, against the loop with a clock read",
        slow("Identity", 1), slow("Clock", 1)),
    Row("slow-8", "slow caller, `Identity()`, 8 threads, against min(the loop with a clock "
        "read, the design limit)", slow("Identity", 8), (slow("Clock", 8), DESIGN_LIMIT),
        at_least(0.8)),
    Row("slow-8-1", "slow caller, `Identity()`, 8 threads against one", slow("Identity", 8),
        slow("Identity", 1), at_least(2.0)),
    Row("slow-clock-8-1", "slow caller, a clock read in the key's place, 8 threads against one",
        slow("Clock", 8), slow("Clock", 1)),
    Row("slow-nothing-8-1", "slow caller, nothing in the key's place, 8 threads against one",
        slow("Nothing", 8), slow("Nothing", 1)),
    Row("slow-boost-v1-1", "slow caller, Boost `time_generator_v1`, one thread, against the "
        "loop with a clock read", slow("BoostV1", 1), slow("Clock", 1)),
    Row("slow-boost-v1-8", "slow caller, Boost `time_generator_v1`, 8 threads, against the "
        "loop with a clock read", slow("BoostV1", 8), slow("Clock", 8)),
    Row("slow-8-boost-v1", "slow caller, 8 threads: `Identity()` against Boost "
        "`time_generator_v1`", slow("Identity", 8), slow("BoostV1", 8)),
]

# The other kinds of identity, one call each, beside Boost.UUID's generators.
KINDS = [
    Row("kinds-random", "`Identity::random()`", "Kinds_Random", "Kinds_BoostRandom",
        at_most(0.8)),
    Row("kinds-time-ordered", "`Identity::timeOrdered()`, one thread",
        "Kinds_TimeOrdered/real_time/threads:1", "Kinds_BoostTimeV7/real_time/threads:1",
        at_most(1.0)),
    Row("kinds-from-name-sha1", "`Identity::fromName`, SHA-1, 16-byte name",
        "Kinds_FromNameSha1", "Kinds_BoostNameSha1", at_most(0.5)),
    Row("kinds-from-name-md5", "`Identity::fromName`, MD5, 16-byte name", "Kinds_FromNameMd5",
        "Kinds_FromNameSha1"),
]

KINDS_THREADS = [
    Row("kinds-random-8-1", "`Identity::random()`, 8 threads against one (a stream per thread)",
        "Kinds_Random/real_time/threads:8", "Kinds_Random/real_time/threads:1", at_least(6.0)),
    Row("kinds-time-ordered-8-1", "`Identity::timeOrdered()`, 8 threads against one (one "
        "sequence for the process)", "Kinds_TimeOrdered/real_time/threads:8",
        "Kinds_TimeOrdered/real_time/threads:1", at_least(2.0)),
    Row("kinds-boost-v7-8-1", "Boost `time_generator_v7`, 8 threads against one (a generator "
        "per thread)", "Kinds_BoostTimeV7/real_time/threads:8",
        "Kinds_BoostTimeV7/real_time/threads:1"),
    Row("kinds-time-ordered-8-boost", "`Identity::timeOrdered()`, 8 threads against Boost "
        "`time_generator_v7` on 8 threads", "Kinds_TimeOrdered/real_time/threads:8",
        "Kinds_BoostTimeV7/real_time/threads:8"),
]

TEXT = [
    Row("to-string-libuuid", "`KeyToString`", "Text_KeyToString", "Text_UuidUnparseLower",
        at_most(0.3)),
    Row("to-string-boost", "`KeyToString`", "Text_KeyToString", "Text_BoostToString"),
    Row("to-string-sprintf", "`KeyToString`", "Text_KeyToString", "Text_Sprintf"),
    Row("to-string-boost-chars", "`KeyToString`", "Text_KeyToString", "Text_BoostToChars",
        at_most(0.7)),
    Row("to-string-boost-chars-default", "`KeyToString`, both built for the x86-64 baseline",
        "Text_KeyToString/default", "Text_BoostToChars/default", at_most(0.85)),
    Row("from-string-libuuid", "`KeyFromString`", "Text_KeyFromString", "Text_UuidParse",
        at_most(0.08)),
    Row("from-string-boost", "`KeyFromString`", "Text_KeyFromString",
        "Text_BoostStringGenerator"),
    Row("from-string-sscanf", "`KeyFromString`", "Text_KeyFromString", "Text_Sscanf"),
    Row("from-string-boost-chars", "`KeyFromString`, canonical text", "Text_KeyFromString",
        "Text_BoostFromChars", at_most(1.0)),
    Row("from-string-boost-chars-terminated", "`KeyFromString`, canonical text",
        "Text_KeyFromString", "Text_BoostFromCharsTerminated", at_most(0.9)),
    Row("from-string-boost-chars-terminated-default", "`KeyFromString`, canonical text, both "
        "built for the x86-64 baseline", "Text_KeyFromString/default",
        "Text_BoostFromCharsTerminated/default", at_most(0.9)),
    Row("parse-strict-boost-chars", "`Identity::parse(view, Strict)`", "Text_ParseStrict",
        "Text_BoostFromChars", at_most(0.9)),
    Row("parse-strict-boost-chars-default", "`Identity::parse(view, Strict)`, both built for "
        "the x86-64 baseline", "Text_ParseStrict/default", "Text_BoostFromChars/default",
        at_most(0.9)),
    Row("parse-lenient", "`Identity::parse(view, Lenient)`, canonical text",
        "Text_ParseLenient", "Text_KeyFromString", at_most(1.1)),
    Row("parse-strict-base64", "`Identity::parse(view, Strict)`, Base64",
        "Text_ParseBase64Strict", "Text_KeyFromBase64"),
    Row("to-base64", "`KeyToBase64`", "Text_KeyToBase64", "Text_KeyToString", at_most(1.0)),
    Row("from-base64", "`KeyFromBase64`", "Text_KeyFromBase64", "Text_KeyFromString",
        at_most(1.0)),
    Row("to-ints", "`KeyToInts`", "Text_KeyToInts", "Text_KeyToString"),
    Row("from-ints", "`KeyFromInts`", "Text_KeyFromInts", "Text_KeyFromString"),
    Row("identity-text", "`Identity(text)`, hyphenated", "Text_IdentityFromString",
        "Text_UuidParse"),
    Row("identity-base64", "`Identity(text)`, Base64", "Text_IdentityFromBase64",
        "Text_UuidParse"),
    Row("equal", "`==`", "Identity_Equal", "Key16_MemcmpLess"),
    Row("less", "`<`", "Identity_Less", "Key16_MemcmpLess"),
    Row("hash", "`std::hash<Identity>`", "Identity_Hash", "Key16_MemcmpLess"),
]

# Each row of the text forms' dispatch table, each form on it: its benchmark
# is ROW_PREFIX + form + "/" + the row's name. A row appears when the run has
# it (a processor runs only the rows it supports); every build has the
# portable row. Order of the rows in the table: DISPATCH_ROWS, then any
# other the run has.
ROW_PREFIX = "Text_Row_"
DISPATCH_ROWS = ("portable", "sse2", "ssse3", "avx2", "avx512", "neon")
# peer: a benchmark, or a 1-tuple naming a form on the same dispatch row.
DispatchForm = namedtuple("DispatchForm", "stem operation form peer")
TEXT_ROW_FORMS = [
    DispatchForm("row-to-string", "`KeyToString`", "KeyToString", "Text_BoostToChars"),
    DispatchForm("row-from-string", "`KeyFromString`", "KeyFromString", "Text_BoostFromChars"),
    DispatchForm("row-to-base64", "`KeyToBase64`", "KeyToBase64", ("KeyToString",)),
    DispatchForm("row-from-base64", "`KeyFromBase64`", "KeyFromBase64", ("KeyFromString",)),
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
    for f in TEXT_ROW_FORMS:
        for row in dispatch_rows(runs):
            peer = f"{ROW_PREFIX}{f.peer[0]}/{row}" if isinstance(f.peer, tuple) else f.peer
            rows.append(Row(f"{f.stem}-{row}", f"{f.operation}, {row} row",
                            f"{ROW_PREFIX}{f.form}/{row}", peer))
    return rows


# The container rows: each operation at each size, against the plain
# standard containers of the same name (Quarn<Kind> against Plain<Kind>).
# Targets hold at 1,000,000 members only, unless `every_size` says they hold
# at each size.
CONTAINER_SIZES = (1000, 1000000)
ContainerOp = namedtuple("ContainerOp", "stem benchmark kind operation target every_size",
                         defaults=(None, False))
CONTAINER_OPS = [
    ContainerOp("list-add", "List_Add", "List", "`IdentityList` add", at_most(0.9)),
    ContainerOp("list-contains", "List_Contains", "List", "`IdentityList` contains",
                at_most(1.0)),
    ContainerOp("list-remove", "List_Remove", "List", "`IdentityList` remove"),
    ContainerOp("list-walk", "List_Walk", "List", "walk with `ConstSetIterator`", at_most(1.2),
                every_size=True),
    ContainerOp("morphism-add", "Morphism_Add", "Morphism", "`Morphism` add"),
    ContainerOp("morphism-find", "Morphism_Find", "Morphism", "`Morphism` find"),
    ContainerOp("indexmap-new", "IndexMap_New", "IndexMap", "`IndexMap` index, new"),
    ContainerOp("indexmap-known", "IndexMap_Known", "IndexMap", "`IndexMap` index, known"),
    ContainerOp("oim-add", "ObjectIndexMap_Add", "ObjectIndexMap", "`ObjectIndexMap` add"),
    ContainerOp("oim-index", "ObjectIndexMap_Index", "ObjectIndexMap",
                "`ObjectIndexMap` index"),
    ContainerOp("oim-identity", "ObjectIndexMap_Identity", "ObjectIndexMap",
                "`ObjectIndexMap` identity"),
    ContainerOp("objectmap-bind", "ObjectMap_Bind", "ObjectMap", "`ObjectMap` bind",
                at_most(1.0)),
    ContainerOp("objectmap-find", "ObjectMap_Find", "ObjectMap", "`ObjectMap` find",
                at_most(1.0)),
    ContainerOp("objectmap-merge", "ObjectMap_Merge", "ObjectMap", "`ObjectMap` merge"),
]


def container_rows():
    rows = []
    for size in CONTAINER_SIZES:
        suffix = "1k" if size == 1000 else "1m" if size == 1000000 else str(size)
        for op in CONTAINER_OPS:
            rows.append(Row(f"{op.stem}-{suffix}", f"{op.operation} at {size:,}",
                            f"{op.benchmark}<Quarn{op.kind}>/{size}",
                            f"{op.benchmark}<Plain{op.kind}>/{size}",
                            op.target if size == 1000000 or op.every_size else None))
    return rows


# Heap bytes per member at 1,000,000, from the counting operator new; the
# target bounds both the requested and the usable bytes per member.
HEAP = [
    Row("heap-list", "`IdentityList`", "List_Add<QuarnList>/1000000",
        "List_Add<PlainList>/1000000", at_most(48)),
    Row("heap-morphism", "`Morphism`", "Morphism_Add<QuarnMorphism>/1000000",
        "Morphism_Add<PlainMorphism>/1000000"),
    Row("heap-indexmap", "`IndexMap`", "IndexMap_New<QuarnIndexMap>/1000000",
        "IndexMap_New<PlainIndexMap>/1000000"),
    Row("heap-oim", "`ObjectIndexMap`", "ObjectIndexMap_Add<QuarnObjectIndexMap>/1000000",
        "ObjectIndexMap_Add<PlainObjectIndexMap>/1000000"),
    Row("heap-objectmap", "`ObjectMap`", "ObjectMap_Bind<QuarnObjectMap>/1000000",
        "ObjectMap_Bind<PlainObjectMap>/1000000"),
]

# The containers of bench/MemoryBench.cpp: Memory_Held<Quarn<kind>>/N beside
# Memory_Held<Plain<kind>>/N at every N the run has. plain: the plain
# containers that hold the same.
MemoryKind = namedtuple("MemoryKind", "label kind plain")
MEMORY_KINDS = [
    MemoryKind("`IdentityList`", "List", "`std::set`"),
    MemoryKind("`Grouping`", "Grouping", "`std::set` of pointers"),
    MemoryKind("`Morphism`", "Morphism", "`std::map` + `std::set`"),
    MemoryKind("`IndexMap`", "IndexMap", "`std::map` + counter"),
    MemoryKind("`ObjectIndexMap`", "ObjectIndexMap", "two `std::map`s"),
    MemoryKind("`ObjectMap`", "ObjectMap", "`std::map` + `std::set`"),
]
MEMORY_BOUND = 96  # bytes a container may hold above its plain containers
LIST_BOUND_PER_MEMBER = 48.5  # IdentityList at 1,000,000
# The containers of Memory_AfterRemoval<kind, random order>.
Removal = namedtuple("Removal", "label kind")
REMOVAL = [
    Removal("`IdentityList`", "QuarnList"),
    Removal("`std::set`", "PlainList"),
    Removal("`ObjectMap`", "QuarnObjectMap"),
    Removal("`std::map` + `std::set`", "PlainObjectMap"),
]

DUMP = [
    Row("dump", "`ObjectMap::dump`", "Dump_ObjectMap", "Dump_Ostringstream", at_most(0.1)),
]

# Whole processes and headers (bench/run --processes, its entries named as
# processes.py names them): a row compares one quantity of two entries of
# that run, measured in turns: "wall_s" (median wall time per invocation or
# compilation), "cpu_s" (median processor time, user and system, of a
# compilation) or "lines" (of the preprocessor's output, line markers
# included).
Whole = namedtuple("Whole", "id operation mine peer quantity target", defaults=(None,))
PROCESSES = [
    Whole("process-start", "start of a C++ program that links the library and calls nothing",
          process("process start", "quarn-link-only"), process("process start", "quarn-link-plain"),
          "wall_s", at_most(1.3)),
    Whole("quarn-id-t", "`quarn-id -t`, one time-based key, the whole invocation",
          process("one time-based key", "quarn-id -t"), process("one time-based key", "uuidgen -t"),
          "wall_s", at_most(1.5)),
    Whole("quarn-id-r", "`quarn-id -r`, one random key, the whole invocation",
          process("one random key", "quarn-id -r"), process("one random key", "uuidgen -r"),
          "wall_s", at_most(1.5)),
]
# The compilers of bench/header_cost.py: row id suffix, compiler command.
HEADER_COMPILERS = (("", "g++"), ("-clang", "clang++"), ("-libcxx", "clang++ -stdlib=libc++"))


def header_rows():
    """A one-line unit that includes Quarn/Identities.h against one that
    includes boost/uuid/uuid.hpp, for each compiler."""
    rows = []
    for suffix, compiler in HEADER_COMPILERS:
        mine, peer = header(compiler, "Quarn/Identities.h"), header(compiler, "boost/uuid/uuid.hpp")
        rows += [
            Whole(f"header-lines{suffix}", f"`#include <Quarn/Identities.h>`, preprocessed lines, "
                  f"{compiler}", mine, peer, "lines", at_most(1.0)),
            Whole(f"header-compile{suffix}", f"`#include <Quarn/Identities.h>`, compile time "
                  f"(processor) at -std=c++17 -O2, {compiler}", mine, peer, "cpu_s", at_most(1.0)),
        ]
    return rows
