"""The run of whole processes and headers that `bench/run --processes` makes:
the output of quarn-process-bench --json and of bench/header_cost.py --json
joined into one run that the tables read as they read quarn-bench's, one
entry a side of each measure:

  Process<MEASURE>/COMMAND   wall_s: median wall seconds per invocation
  Header<COMPILER>/UNIT      lines (of -E), wall_s and cpu_s: the median
                             wall and processor seconds of its compilations

COMMAND is the command as run, its program without the folder; MEASURE
keeps apart two pairs that run the same command."""

import json
import os


def process(measure, command):
    """The entry of one side of a pair of quarn-process-bench."""
    return f"Process<{measure}>/{command}"


def header(compiler, unit):
    """The entry of one unit of bench/header_cost.py for one compiler."""
    return f"Header<{compiler}>/{unit}"


def command_text(words):
    return " ".join([os.path.basename(words[0])] + words[1:]) if words else ""


def process_entries(data):
    entries = []
    for pair in data.get("pairs", []):
        for side in ("ours", "theirs"):
            entries.append({"name": process(pair["measure"], command_text(pair[side])),
                            "wall_s": pair[f"{side}_median_us"] / 1e6, "runs": data["runs"]})
    return entries


def header_entries(data):
    entries = []
    for compiler, units in data.get("compilers", {}).items():
        for unit, r in units.items():
            entries.append({"name": header(compiler, unit), "lines": r["lines"],
                            "wall_s": r["wall_median_s"], "cpu_s": r["cpu_median_s"],
                            "runs": data["runs"]})
    return entries


def join(path, processes=None, headers=None):
    """Writes at `path` the run made of the JSON files `processes` (of
    quarn-process-bench) and `headers` (of bench/header_cost.py), either of
    them None; its date and load average are the process run's."""
    context = {}
    benchmarks = []
    if processes:
        with open(processes) as f:
            data = json.load(f)
        context.update(date=data.get("date", ""), load_avg=data.get("load_avg"),
                       process_runs=data.get("runs"))
        benchmarks += process_entries(data)
    if headers:
        with open(headers) as f:
            data = json.load(f)
        context.update(header_flags=data.get("flags"), header_runs=data.get("runs"),
                       header_cpus=data.get("cpus"))
        # The Boost.UUID the header rows measured, which the stamp names in
        # place of the build's.
        context["boost_uuid_peer"] = data.get("boost")
        benchmarks += header_entries(data)
    with open(path, "w") as f:
        json.dump({"context": context, "benchmarks": benchmarks}, f, indent=1)
