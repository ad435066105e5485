#!/usr/bin/env python3
"""The tables and figures of docs/performance.md from runs of quarn-bench;
`bench/report.py --help` tells how. The code is the package beside this file,
bench/reporting/: a row of a table is one line of bench/reporting/rows.py."""

import os
import sys

sys.dont_write_bytecode = True  # nothing of the import left in bench/
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from reporting.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
