"""The blocks of a document: the text between each "<!-- report: NAME -->"
line and the next "<!-- end report -->" line, written by a program (this
one, or .ci/reliability-figures.py) and never by hand."""

import re
import sys

BLOCK = re.compile(r"(<!-- report: ([\w-]+) -->\n)(.*?)(<!-- end report -->)", re.S)
# "row `a`", "rows `a`, `b` and `c`": the ids a sentence of the notes cites.
CITATION = re.compile(r"\brows?\s+((?:`[a-z0-9-]+`(?:,\s*|\s+and\s+|\s+or\s+|\s+to\s+)?)+)")


def fill(document, blocks, maker="bench/report.py"):
    """The document with each block replaced, and the problems met: a block
    of the document that `blocks` lacks, or one of `blocks` that the document
    lacks. Blocks that are None (nothing of them in these runs: a filtered
    run's tables, or the figures without matplotlib) are left as they were."""
    problems = []

    def replace(m):
        name = m.group(2)
        if name not in blocks:
            problems.append(f"the document has a block {name!r} that {maker} does not make")
            return m.group(0)
        text = blocks[name]
        if text is None:
            return m.group(0)
        return m.group(1) + "\n" + text.strip("\n") + "\n\n" + m.group(4)

    new = BLOCK.sub(replace, document)
    present = {m.group(2) for m in BLOCK.finditer(document)}
    problems += [f"the document has no block {name!r}" for name in blocks if name not in present]
    return new, problems


def read_document(path):
    """The document's text as it is, or None when it cannot be read."""
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return None


def update(document, blocks, check, maker, more_problems=lambda text: []):
    """Writes `blocks` into the document at path `document`, or with `check`
    only compares; names every problem on stderr (`more_problems` of the
    document's text add to fill's). Returns the exit status."""
    old = read_document(document)
    if old is None:
        print(f"{document}: cannot read it", file=sys.stderr)
        return 2
    new, problems = fill(old, blocks, maker)
    problems += more_problems(old)
    for p in problems:
        print(f"{document}: {p}", file=sys.stderr)
    status = 1 if problems else 0
    if check:
        if new != old:
            print(f"{document} is not what {maker} makes: run it without --check",
                  file=sys.stderr)
            status = 1
    elif new != old:
        with open(document, "w") as f:
            f.write(new)
    return status


def citations(document):
    """The row ids that the prose (the text outside the blocks) cites."""
    prose = BLOCK.sub("", document)
    return {row for group in CITATION.findall(prose) for row in re.findall(r"`([a-z0-9-]+)`", group)}


def linked_figures(document, folder):
    """The figures the document links, [(file, alt text)]: the ones a check
    expects, since it draws none."""
    return [(name, alt) for alt, name in
            re.findall(r"!\[([^\]]*)\]\(" + re.escape(folder) + r"/([\w.-]+)\)", document)]
