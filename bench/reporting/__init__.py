"""The tables and figures of docs/performance.md from runs of quarn-bench
(bench/report.py is the command): rows (what each table shows), runs (the
runs' JSON, merged), cells, tables, stamp (the command and machine of a run),
figures, document (the blocks of a document) and cli (the command line)."""
