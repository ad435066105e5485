"""The tables of docs/performance.md, made from the rows of rows.py and the
runs, and the blocks of the document that hold them."""

import re
from collections import namedtuple

from . import rows as R
from .cells import fmt_ns, fmt_rate, fmt_ratio, fmt_time, header, line, target_text, verdict
from .runs import ns_per_item
from .stamp import machine_text


class Report:
    """The tables of the `after` runs (Runs), with the columns of the
    `before` runs (Runs or None) beside them. `filtered`: the runs were
    limited by --benchmark_filter, so a missing benchmark is no error.
    `document`: the tables are for the document, which needs every run."""

    def __init__(self, after, before, filtered, document=True):
        self.after = after
        self.before = before
        self.filtered = filtered
        self.document = document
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

    def absent_text(self, name, peer=False):
        if name in self.after.errors:
            return "failed"
        return "not run" if peer and self.filtered else "missing"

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

    # Times per item, against a peer or baseline benchmark.

    def time_table(self, rows):
        return self.comparison_table(
            rows, "operation", "peer time>", lambda row, b: ns_per_item(b),
            lambda row, runs, name, run: fmt_time(runs, name, run))

    # Whole processes and headers, one quantity of each side.

    def whole_table(self, rows):
        self.rows.update(row.id for row in rows)
        # Its run is made apart (bench/run --processes): printed without the
        # document, the table is left out when that run is not among the runs.
        if not self.document and not any(r.mine in self.after.benchmarks or
                                          r.mine in self.after.errors for r in rows):
            return None
        return self.comparison_table(
            rows, "measure", "peer>", lambda row, b: quantity(b, row.quantity),
            lambda row, runs, name, run: fmt_quantity(
                quantity(runs.get(name, run), row.quantity), row.quantity))

    def comparison_table(self, rows, what, peer_column, value, text):
        """A line a row: its benchmark against its peer of the same run, by
        value(row, benchmark) (None when there is none), shown as
        text(row, runs, name, run index or None)."""
        lines = []
        for row in rows:
            self.rows.add(row.id)
            a = self.need(row.mine)
            # The peer of the run that gave the row's benchmark, when it has one.
            run = self.after.run_of(row.mine)
            b = self.need(row.peer, run=run)
            if a is None and self.filtered:
                continue
            ta, tb = value(row, a), value(row, b)
            ratio = ta / tb if ta and tb else None
            bound, met = verdict(ratio, row.target)
            mine_text = (text(row, self.after, row.mine, None) if ta is not None else
                         self.absent_text(row.mine))
            peer_text = (text(row, self.after, row.peer, run) if tb is not None else
                         self.absent_text(row.peer, peer=True))
            ratio_text = fmt_ratio(ratio) if ratio is not None else ""
            if self.before:
                wa = value(row, self.was(row.mine))
                wb = value(row, self.was(row.peer, self.before.run_of(row.mine)))
                lines.append(line([
                    row.id, row.operation,
                    text(row, self.before, row.mine, None) if wa is not None else "not run",
                    mine_text, fmt_ratio(ta / wa) if ta and wa else "", f"`{row.peer}`",
                    peer_text, fmt_ratio(wa / wb) if wa and wb else "", ratio_text, bound, met]))
            else:
                lines.append(line([row.id, row.operation, mine_text, f"`{row.peer}`", peer_text,
                                   ratio_text, bound, met]))
        if self.before:
            head = header("row", what, "before>", "after>", "after / before>",
                          "peer or baseline", peer_column, "ratio before>", "ratio after>",
                          "target", "met")
        else:
            head = header("row", what, "Quarn.Base>", "peer or baseline", peer_column,
                          "ratio>", "target", "met")
        return self.table(head, lines)

    # Aggregate rates, against a baseline benchmark or rate.

    def rate_of(self, runs, baseline, run):
        """The baseline's rate: a rate, a benchmark's (of run index `run`
        when that run has it), or the smallest of a tuple of them."""
        if isinstance(baseline, tuple):
            rates = [self.rate_of(runs, b, run) for b in baseline]
            return None if None in rates else min(rates)
        if isinstance(baseline, float):
            return baseline
        b = self.need(baseline, run=run) if runs is self.after else self.was(baseline, run)
        return b["items_per_second"] if b else None

    def thread_table(self, rows):
        lines = []
        for row in rows:
            self.rows.add(row.id)
            a = self.need(row.mine)
            if a is None and self.filtered:
                continue
            base = self.rate_of(self.after, row.peer, self.after.run_of(row.mine))
            rate = a["items_per_second"] if a else None
            ratio = rate / base if rate and base else None
            bound, met = verdict(ratio, row.target)
            dup = a.get("duplicates") if a else None
            if dup:
                met = "**no**"
            checked = f"{a['keys_checked']:,.0f}" if a and "keys_checked" in a else ""
            rate_text = fmt_rate(rate) if rate else "missing"
            base_text = fmt_rate(base) if base else "missing"
            cells = [row.id, row.operation]
            if self.before:
                w = self.was(row.mine)
                wbase = self.rate_of(self.before, row.peer, self.before.run_of(row.mine))
                cells += [fmt_rate(w["items_per_second"]) if w else "not run", rate_text,
                          base_text,
                          fmt_ratio(w["items_per_second"] / wbase) if w and wbase else ""]
            else:
                cells += [rate_text, base_text]
            cells += [fmt_ratio(ratio) if ratio else "", bound, met, checked,
                      "" if dup is None else f"{dup:.0f}"]
            lines.append(line(cells))
        if self.before:
            head = header("row", "operation", "keys/s before>", "keys/s after>", "baseline>",
                          "ratio before>", "ratio after>", "target", "met", "keys checked>",
                          "duplicates>")
        else:
            head = header("row", "operation", "keys/s>", "baseline>", "ratio>", "target", "met",
                          "keys checked>", "duplicates>")
        return self.table(head, lines)

    # Heap bytes per member, from the counting operator new.

    def heap_table(self):
        lines = []
        for row in R.HEAP:
            self.rows.add(row.id)
            a, b = self.need(row.mine), self.need(row.peer)
            if a is None and self.filtered:
                continue
            req = a.get("heap_B_per_member") if a else None
            usable = a.get("usable_B_per_member") if a else None
            bound, met = ("", "")
            if row.target is not None:
                bound = target_text(row.target)
                if req is not None and usable is not None:
                    met = "yes" if max(req, usable) <= row.target.bound + 0.5 else "**no**"
            cells = [row.id, row.operation]
            if self.before:
                w = self.was(row.mine)
                cells.append(f"{w['heap_B_per_member']:.1f}" if w else "not run")
            cells += [f"{req:.1f}" if req is not None else "missing",
                      f"{usable:.1f}" if usable is not None else "missing",
                      f"{b['heap_B_per_member']:.1f}" if b else "missing",
                      f"{b['usable_B_per_member']:.1f}" if b else "missing", bound, met]
            lines.append(line(cells))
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
        """Bytes a container of `kind` held at `n` members; `mark`: the
        benchmark is one a table needs (see need)."""
        name = f"Memory_Held<{kind}>/{n}/iterations:1"
        b = (self.need(name) if runs is self.after else self.was(name)) if mark else runs.get(name)
        return b["B_per_container"] if b else None

    def memory_table(self):
        sizes = self.memory_sizes()
        self.rows.update(f"held-{m.kind.lower()}" for m in R.MEMORY_KINDS)
        if not sizes:
            return self.table([], []) if self.filtered else self.absent("Memory_Held")
        per_member = [n for n in sizes if n >= 10000]
        head = header("row", "container", *(
            f"{n:,}" + (" (per member)" if n in per_member else "") + ">" for n in sizes))
        lines = []
        for m in R.MEMORY_KINDS:
            row = f"held-{m.kind.lower()}"
            plain = {n: self.held(self.after, f"Plain{m.kind}", n) for n in sizes}
            series = [("plain (" + m.plain + ")", None, self.after, f"Plain{m.kind}")]
            if self.before:
                series.append(("before", self.held_plain(self.before, m.kind, sizes),
                               self.before, f"Quarn{m.kind}"))
            series.append(("after" if self.before else "Quarn.Base", plain, self.after,
                           f"Quarn{m.kind}"))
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
                        over = excess > R.MEMORY_BOUND or (
                            m.kind == "List" and n >= 1000000 and
                            held / n > R.LIST_BOUND_PER_MEMBER)
                        if over:
                            text = f"**{text}**"
                    cells.append(text)
                lines.append(f"| {row} | {m.label}: {name} | " + " | ".join(cells) + " |")
        return self.table(head, lines)

    @staticmethod
    def held_plain(runs, kind, sizes):
        """n -> bytes the plain containers of `kind` held at n members, or None."""
        out = {}
        for n in sizes:
            b = runs.get(f"Memory_Held<Plain{kind}>/{n}/iterations:1")
            out[n] = b["B_per_container"] if b else None
        return out

    def absent(self, what):
        self.missing.append(f"{what}: no such benchmark in the run")
        return self.table([], [f"No `{what}` benchmark in the run."])

    def worst_table(self):
        lines = []
        for m in R.MEMORY_KINDS:
            row = f"worst-{m.kind.lower()}"
            self.rows.add(row)
            name = f"Memory_WorstExcess<Quarn{m.kind}, Plain{m.kind}>/5000/iterations:1"
            a = self.need(name)
            if a is None and self.filtered:
                continue
            cells = [row, m.label]
            if self.before:
                w = self.was(name)
                cells.append(worst_text(w) if w else "not run")
            cells.append(worst_text(a) if a else "missing")
            cells.append(over_text(a) if a else "")
            lines.append(line(cells))
        largest = ["before: largest excess>", "after: largest excess>"] if self.before else [
            "largest excess>"]
        head = header("row", "container", *largest, f"above {R.MEMORY_BOUND} B at sizes")
        return self.table(head, lines)

    def removal_table(self):
        lines = []
        for r in R.REMOVAL:
            row = f"removal-{r.kind.lower()}"
            self.rows.add(row)
            cells = [row, r.label]
            any_run = False
            for random in ("false", "true"):
                name = f"Memory_AfterRemoval<{r.kind}, {random}>/iterations:1"
                if self.before:
                    w = self.was(name)
                    cells.append(f"{w['B_held']:,.0f} B" if w else "not run")
                a = self.need(name)
                any_run = any_run or a is not None
                cells.append(f"{a['B_held']:,.0f} B" if a else "missing")
            if any_run or not self.filtered:
                lines.append(line(cells))
        if self.before:
            head = header("row", "container", "order of adding, before>",
                          "order of adding, after>", "random order, before>",
                          "random order, after>")
        else:
            head = header("row", "container", "in the order of adding>", "at random>")
        return self.table(head, lines)

    def blocks(self, drawn=()):
        """Block name -> its text, or None when these runs have nothing of it
        (a filtered run's tables, the figures when none were drawn)."""
        return {b.name: b.make(self, drawn) for b in BLOCKS}


def quantity(b, name):
    """An entry's quantity `name` (processes.py), or None."""
    return b.get(name) if b else None


def fmt_quantity(value, name):
    return f"{value:,.0f}" if name == "lines" else fmt_ns(value * 1e9)


def worst_text(b):
    return f"+{b['worst_excess_B']:,.0f} B at {b['worst_at']:,.0f}"


def over_text(b):
    if b.get("last_over", 0) <= 0:
        return "none"
    return f"{b['first_over']:,.0f} to {b['last_over']:,.0f}"


FIGURE_DIR = "figures"  # beside the document


def figures_block(drawn):
    """The links to the figures drawn: [(file, alt text)]."""
    if not drawn:
        return None
    return "\n\n".join(f"![{alt}]({FIGURE_DIR}/{name})" for name, alt in drawn)


# The blocks of docs/performance.md, in the order they are printed without
# --write: name (of the document's "<!-- report: NAME -->" block), heading,
# and make(report, figures drawn) -> its text.
Block = namedtuple("Block", "name heading make")


def times(rows):
    return lambda report, drawn: report.time_table(rows)


def rates(rows):
    return lambda report, drawn: report.thread_table(rows)


BLOCKS = [
    Block("machine", None, lambda report, drawn: machine_text(report.after)),
    Block("gen", "Generation (time per key)", times(R.GEN)),
    Block("threads", "Generation on several threads (aggregate keys per second)",
          rates(R.THREADS)),
    Block("slow-caller",
          "The slow caller (aggregate loops per second, each with one key or its stand-in)",
          rates(R.SLOW_CALLER)),
    Block("kinds", "Kinds of identity (time per key)", times(R.KINDS)),
    Block("kinds-threads", "Time-ordered keys on several threads (aggregate keys per second)",
          rates(R.KINDS_THREADS)),
    Block("text", "Text forms and comparison (time per key)", times(R.TEXT)),
    Block("text-rows", "Text forms on each dispatch row (time per key)",
          lambda report, drawn: report.time_table(R.text_dispatch_rows(report.after))),
    Block("containers", "Containers (time per member handled)", times(R.container_rows())),
    Block("heap", "Heap bytes per member (the benchmark's counting operator new)",
          lambda report, drawn: report.heap_table()),
    Block("memory", "Heap memory per container (bytes in use, `mallinfo2`)",
          lambda report, drawn: report.memory_table()),
    Block("memory-worst", None, lambda report, drawn: report.worst_table()),
    Block("memory-removal", None, lambda report, drawn: report.removal_table()),
    Block("dump", "Report of 100,000 bindings (time per binding)", times(R.DUMP)),
    Block("processes", "Whole processes and headers",
          lambda report, drawn: report.whole_table(R.PROCESSES + R.header_rows())),
    Block("figures", None, lambda report, drawn: figures_block(drawn)),
]
