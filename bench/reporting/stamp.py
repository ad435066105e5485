"""The stamp of a run (the command, commit, build and machine that made it),
recorded in its JSON by bench/run, and the text of the machine block."""

import json
import os
import re
import subprocess

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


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
    for entry in first.splitlines():
        key, _, value = entry.partition(":")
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
    """The CPUs of a sysfs list such as "0-3,8"."""
    count = 0
    for part in filter(None, cpu_list.split(",")):
        lo, _, hi = part.partition("-")
        count += int(hi or lo) - int(lo) + 1
    return count


def os_name():
    for entry in (read("/etc/os-release") or "").splitlines():
        if entry.startswith("PRETTY_NAME="):
            return entry.split("=", 1)[1].strip('"')
    return None


def output_of(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, check=False).stdout.strip()
    except OSError:
        return ""


def cache_value(cache, name):
    m = re.search(rf"^{name}:\w+=(.+)$", cache, re.M)
    return m.group(1) if m else None


def stamp(path, command, build):
    """Records in the run at `path` the command that made it, the commit,
    the compiler and packages of `build` (a build directory, or None), and
    the machine; keeps of the benchmarks only what the tables read."""
    with open(path) as f:
        data = json.load(f)
    commit = output_of(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"])
    # Changes under docs/ build nothing into the program.
    if commit and output_of(["git", "-C", ROOT, "status", "--porcelain",
                             "--untracked-files=no", "--", ".", ":!docs"]):
        commit += " with uncommitted changes"
    compiler = peer = None
    cache = read(os.path.join(build, "CMakeCache.txt")) if build else None
    if cache:
        path_of_compiler = cache_value(cache, "CMAKE_CXX_COMPILER")
        if path_of_compiler:
            first = output_of([path_of_compiler, "--version"]).splitlines()[:1]
            compiler = first[0] if first else None
        peer = cache_value(cache, "QUARN_BOOST_UUID_PEER")
    # A run that measured a Boost.UUID of its own (the headers') names it.
    if "boost_uuid_peer" in data.get("context", {}):
        peer = data["context"]["boost_uuid_peer"]
    packages = output_of(["dpkg-query", "-W", "-f", "${Package} ${Version}\\n", "libbenchmark-dev",
                          "uuid-dev", "libboost-dev"])
    data.setdefault("context", {})["quarn"] = {
        "command": command,
        "commit": commit or None,
        "compiler": compiler,
        "packages": dict(p.split(" ", 1) for p in packages.splitlines() if " " in p),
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
    """The machine, compiler and packages of the runs, as stamped: a line
    for each different one."""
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
