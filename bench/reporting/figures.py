"""The figures of docs/performance.md, drawn with matplotlib when it is
installed: each is a file of tables.FIGURE_DIR beside the document."""

import os
import re
import sys

from .cells import fmt_ns
from .rows import DESIGN_LIMIT, MEMORY_BOUND, MEMORY_KINDS, ROW_PREFIX, dispatch_rows, slow
from .runs import ns_per_item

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
    return [(name, alt) for name, draw, alt in FIGURES
            if draw(report, plt, os.path.join(folder, name))]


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


# The figures, in the document's order: (file, draw(report, plt, path) ->
# whether the runs had anything to draw, alt text).
FIGURES = [
    ("heap-bytes.png", heap_figure,
     "Heap bytes against members, each container beside its plain containers, log-log"),
    ("heap-excess.png", excess_figure,
     "Heap bytes above the plain containers against members, each container, with the bound"),
    ("text-forms.png", text_figure,
     "Time per key of each text form, each dispatch row beside libuuid and Boost"),
    ("generators.png", generators_figure,
     "The slow caller's keys per second on one and 8 threads, and the time per key of each "
     "kind beside Boost"),
]
