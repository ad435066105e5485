"""The run of whole processes and headers, from the two programs' outputs to
the table: what the joined run holds, and what the table makes of it beside
the other runs, with and without a document.

    python3 bench/reporting/processes_test.py
"""

import json
import os
import sys
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from reporting.processes import join  # noqa: E402
from reporting.runs import Runs  # noqa: E402
from reporting.tables import Report  # noqa: E402

# As quarn-process-bench --json writes them: the start meets its bound
# (1.2), quarn-id -t misses it (2.0); quarn-id -r has no pair, as when
# uuidgen is not installed.
PROCESSES = {
    "date": "2027-01-01T18:00:00+0000", "load_avg": [1.5, 2.0, 2.5], "runs": 40,
    "pairs": [
        {"measure": "process start", "ours": ["/b/bench/quarn-link-only"],
         "theirs": ["/b/bench/quarn-link-plain"], "theirs_name": "without the library",
         "ours_median_us": 1200.0, "theirs_median_us": 1000.0},
        {"measure": "one time-based key", "ours": ["/b/tools/quarn-id", "-t"],
         "theirs": ["uuidgen", "-t"], "theirs_name": "uuidgen -t",
         "ours_median_us": 2000.0, "theirs_median_us": 1000.0},
    ]}


def units(lines, cpu):
    return {"lines": lines, "wall_median_s": cpu * 1.1, "cpu_median_s": cpu}


# As bench/header_cost.py --json writes it, for g++ only (clang++ left out).
HEADERS = {
    "flags": "-std=c++17 -O2", "runs": 3, "cpus": "7-8", "boost": "/p/boost-uuid-1.92",
    "compilers": {"g++": {
        "boost/uuid/uuid.hpp": units(40000, 0.300),
        "Quarn/Identities.h": units(30000, 0.330)}}}

# A run of quarn-bench, as the before columns get it.
BENCH = {"context": {}, "benchmarks": [
    {"name": "Gen_Identity", "run_type": "iteration", "items_per_second": 1e7}]}


class WholeProcessTable(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.TemporaryDirectory()
        self.addCleanup(self.work.cleanup)

    def write(self, name, data):
        path = os.path.join(self.work.name, name)
        with open(path, "w") as f:
            json.dump(data, f)
        return path

    def joined(self):
        path = os.path.join(self.work.name, "processes.json")
        join(path, self.write("p.json", PROCESSES), self.write("h.json", HEADERS))
        return path

    def rows(self, report):
        """The table's lines, by row id, as lists of cells."""
        from reporting import rows as R
        text = report.whole_table(R.PROCESSES + R.header_rows())
        lines = {} if text is None else {
            cells[0]: cells for cells in
            ([c.strip() for c in entry.strip("|").split("|")] for entry in text.splitlines()
             if entry.startswith("| ") and not entry.startswith("| row "))}
        return text, lines

    def test_joined_run_keeps_each_side_apart(self):
        with open(self.joined()) as f:
            data = json.load(f)
        entries = {b["name"]: b for b in data["benchmarks"]}
        self.assertEqual(entries["Process<one time-based key>/quarn-id -t"]["wall_s"], 0.002)
        self.assertEqual(entries["Process<one time-based key>/uuidgen -t"]["wall_s"], 0.001)
        self.assertEqual(entries["Header<g++>/Quarn/Identities.h"]["lines"], 30000)
        self.assertEqual(entries["Header<g++>/boost/uuid/uuid.hpp"]["cpu_s"], 0.300)
        # The machine block's date and load are the process run's start.
        self.assertEqual(data["context"]["load_avg"], [1.5, 2.0, 2.5])
        self.assertEqual(data["context"]["boost_uuid_peer"], "/p/boost-uuid-1.92")

    def test_ratios_targets_and_what_is_missing(self):
        report = Report(Runs([self.write("bench.json", BENCH), self.joined()]), None, False)
        _, lines = self.rows(report)
        cases = [
            # row, Quarn.Base, peer, ratio, met
            ("process-start", "1.20 ms", "1.00 ms", "1.2", "yes"),
            ("quarn-id-t", "2.00 ms", "1.00 ms", "2", "**no**"),
            ("quarn-id-r", "missing", "missing", "", ""),
            ("header-lines", "30,000", "40,000", "0.75", "yes"),
            ("header-compile", "330.00 ms", "300.00 ms", "1.1", "**no**"),
            ("header-lines-clang", "missing", "missing", "", ""),
        ]
        for row, mine, peer, ratio, met in cases:
            with self.subTest(row=row):
                cells = lines[row]
                self.assertEqual((cells[2], cells[4], cells[5], cells[7]), (mine, peer, ratio, met))
        self.assertIn("Process<one random key>/quarn-id -r: not in the run", report.missing)
        self.assertIn("Header<clang++>/Quarn/Identities.h: not in the run", report.missing)

    def test_before_without_these_rows_is_not_run(self):
        report = Report(Runs([self.joined()]), Runs([self.write("bench.json", BENCH)]), True)
        text, lines = self.rows(report)
        self.assertEqual(lines["process-start"][2:4], ["not run", "1.20 ms"])
        self.assertEqual(lines["process-start"][8], "1.2")
        # Filtered, a row whose own side is missing is left out.
        self.assertNotIn("quarn-id-r", lines)
        self.assertIn("Made by a run without a stamp (processes.json)", text)

    def test_without_its_run_only_a_document_misses_it(self):
        for document, shown in ((True, True), (False, False)):
            with self.subTest(document=document):
                report = Report(Runs([self.write("bench.json", BENCH)]), None, False, document)
                text, lines = self.rows(report)
                self.assertEqual(text is not None, shown)
                self.assertEqual(any(m.startswith("Process<") for m in report.missing), shown)
                # The rows are known all the same, so that the notes may cite them.
                self.assertIn("header-compile-libcxx", report.rows)


if __name__ == "__main__":
    unittest.main()
