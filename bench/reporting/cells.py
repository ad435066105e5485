"""The text of the tables' cells and headers."""

from .runs import ns_per_item


def fmt_ns(ns):
    if ns >= 1e6:
        return f"{ns / 1e6:.2f} ms"
    if ns >= 1e3:
        return f"{ns / 1e3:.2f} µs"
    return f"{ns:.1f} ns" if ns >= 10 else f"{ns:.2f} ns"


def fmt_time(runs, name, run=None):
    """A benchmark's time per item, with "±N%", its coefficient of variation
    over the repetitions, when it has one."""
    text = fmt_ns(ns_per_item(runs.get(name, run)))
    cv = runs.spread(name, run)
    return text if cv is None else f"{text} ±{cv * 100:.0f}%"


def fmt_ratio(x):
    return f"{x:.3g}"


def fmt_rate(rate):
    return f"{rate / 1e6:.2f} M"


def header(*columns):
    """A table's two header lines; a column named with a trailing ">" is
    right-aligned (numbers), the others left."""
    names = [c.rstrip(">") for c in columns]
    rules = ["---:" if c.endswith(">") else "---" for c in columns]
    return ["| " + " | ".join(names) + " |", "|" + "|".join(rules) + "|"]


def line(cells):
    return "| " + " | ".join(cells) + " |"


def verdict(ratio, target):
    """The target and whether `ratio` meets it: ("≤ 1", "yes"), or ("", "")
    without a target."""
    if target is None or ratio is None:
        return ("" if target is None else target_text(target)), ""
    met = ratio <= target.bound if target.op == "<=" else ratio >= target.bound
    return target_text(target), "yes" if met else "**no**"


def target_text(target):
    bound = f"{target.bound:.3g}" if target.bound >= 0.01 else f"1/{round(1 / target.bound)}"
    return f"{'≤' if target.op == '<=' else '≥'} {bound}"
