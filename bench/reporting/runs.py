"""The runs of quarn-bench (--benchmark_out_format=json), merged."""

import json
import os


class Runs:
    """The benchmarks of one or more runs, merged: name -> median entry (or
    the single entry), with the coefficient of variation where there was one,
    and the stamp of the run each came from. A benchmark in a later file
    wins."""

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
