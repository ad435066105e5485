"""Turns runs of quarn-bench (--benchmark_out=FILE --benchmark_out_format=json)
into the tables of docs/performance.md: times and ratios against the peers and
baselines of the same run, heap bytes, and the machine the run was made on.

    bench/report.py [--filtered] [--before RUN.json]... RUN.json... > tables.md
    bench/report.py [--before RUN.json]... --write docs/performance.md RUN.json...
    bench/report.py [--before RUN.json]... --check docs/performance.md RUN.json...
    bench/report.py --stamp RUN.json --command TEXT [--build DIR]
                    [--processes PROCESSES.json] [--headers HEADERS.json]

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
With --processes (the output of quarn-process-bench --json) or --headers (of
bench/header_cost.py --json), or both, RUN.json is first made of them, as
bench/run --processes does: a run that the table of whole processes and
headers reads, given with the others.

Exits with status 1 when a benchmark reported an error, when one that a row
needs is missing from the runs, or when the prose cites an unknown row; every
such row is named on stderr and shown as "missing" in its table. --filtered:
the run was limited by --benchmark_filter, so a missing benchmark is no error;
rows whose Quarn.Base benchmark is missing and tables left without rows are
left out, and a missing peer shows as "not run". Status 2: a wrong command
line, or a document that cannot be read.
"""

import argparse
import os
import sys

from .document import citations, linked_figures, read_document, update
from .figures import draw_figures
from .processes import join
from .runs import Runs
from .stamp import stamp
from .tables import BLOCKS, FIGURE_DIR, Report


def parser():
    p = argparse.ArgumentParser(
        prog="bench/report.py", usage=__doc__.split("\n\n", 2)[1].strip(),
        description=__doc__.split("\n\n", 1)[0],
        epilog=__doc__.split("\n\n", 2)[2], formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("runs", nargs="*", metavar="RUN.json", help="the runs, merged in this order")
    p.add_argument("--before", action="append", default=[], metavar="RUN.json",
                   help="an earlier run, shown beside each row")
    p.add_argument("--filtered", action="store_true",
                   help="the runs were limited by --benchmark_filter")
    document = p.add_mutually_exclusive_group()
    document.add_argument("--write", metavar="DOCUMENT", help="rewrite the document's blocks")
    document.add_argument("--check", metavar="DOCUMENT",
                          help="exit 1 when the document's blocks are not what --write makes")
    p.add_argument("--stamp", metavar="RUN.json", help="record the run's command and machine")
    p.add_argument("--command", metavar="TEXT", help="with --stamp: the command of the run")
    p.add_argument("--build", metavar="DIR", help="with --stamp: the build that made the run")
    p.add_argument("--processes", metavar="PROCESSES.json",
                   help="with --stamp: make RUN.json of quarn-process-bench's figures")
    p.add_argument("--headers", metavar="HEADERS.json",
                   help="with --stamp: make RUN.json of bench/header_cost.py's figures")
    return p


def main(argv=None):
    p = parser()
    args = p.parse_intermixed_args(argv)
    if args.stamp is not None:
        if args.command is None or args.runs or args.before or args.write or args.check:
            p.error("--stamp RUN.json takes --command TEXT [--build DIR] [--processes FILE] "
                    "[--headers FILE] and nothing else")
        if args.processes or args.headers:
            join(args.stamp, args.processes, args.headers)
        stamp(args.stamp, args.command, args.build)
        return 0
    if not args.runs:
        p.error("no run given")
    if any(x is not None for x in (args.command, args.build, args.processes, args.headers)):
        p.error("--command, --build, --processes and --headers go with --stamp")
    document = args.write or args.check
    report = Report(Runs(args.runs), Runs(args.before) if args.before else None, args.filtered,
                    bool(document))
    drawn = None
    if args.write:
        drawn = draw_figures(report, os.path.join(os.path.dirname(args.write), FIGURE_DIR))
    elif args.check:
        drawn = linked_figures(read_document(args.check) or "", FIGURE_DIR)
    blocks = report.blocks(drawn or ())
    status = 0
    if document:

        def unknown_rows(text):
            return [f"the notes cite row `{r}`, which no table has"
                    for r in sorted(citations(text) - report.rows)]
        status = update(document, blocks, args.check, "bench/report.py", unknown_rows)
    else:
        print_blocks(blocks, args.filtered)
    if report.missing:
        print("Missing or failed benchmarks:\n  " + "\n  ".join(dict.fromkeys(report.missing)),
              file=sys.stderr)
        status = 1
    return status


def print_blocks(blocks, filtered):
    """The tables, each under its heading, without the figures."""
    out = []
    for b in BLOCKS:
        text = blocks[b.name]
        if text is None or b.name == "figures":
            continue
        if b.heading:
            out.append(f"### {b.heading}\n")
        out.append(text + "\n")
    if filtered and all(blocks[b.name] is None for b in BLOCKS
                        if b.name not in ("machine", "figures")):
        print("No row of the table was run: the filter left out every benchmark it needs.",
              file=sys.stderr)
    print("\n".join(out))
