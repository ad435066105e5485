#!/usr/bin/env python3
"""check-changelog.py CHANGELOG.md DEBIAN_CHANGELOG

Checks that the Debian changelog has an entry for each release of
CHANGELOG.md, newest first as there, each with the release's version (and
any Debian revision), date and items (the same words; the line breaks may
differ). The "Unreleased" section of CHANGELOG.md, at its top, has no entry.
Names every difference on stderr and exits 1; 2 when a file cannot be read
or does not have the form it should.
"""

import email.utils
import re
import sys

RELEASE = re.compile(r"^## (\S+) \((\d{4}-\d{2}-\d{2})\)$")
ENTRY = re.compile(r"^quarn-base \(([^()\s-]+)-\d+\) \S+; urgency=\S+$")
SIGNATURE = re.compile(r"^ -- .+ <[^>]+>  (.+)$")


class FormError(Exception):
    pass


def items_of(lines, start, continued, where):
    """The items of `lines`: each begins with `start` and goes on over the
    lines that begin with `continued`; blank lines end nothing."""
    items = []
    for number, line in lines:
        if line.startswith(start):
            items.append(line[len(start):])
        elif line.startswith(continued) and items and line.strip():
            items[-1] += " " + line.strip()
        elif line.strip():
            raise FormError(f"{where}:{number}: not an item: {line!r}")
    return [" ".join(item.split()) for item in items]


def releases(path):
    """[(version, date, items)] of CHANGELOG.md, newest first."""
    out, unreleased = [], False
    with open(path) as f:
        lines = list(enumerate(f.read().splitlines(), 1))
    sections = []  # (heading's line number, version, date or None, body lines)
    for number, line in lines:
        if line.startswith("## "):
            m = RELEASE.match(line)
            if m:
                sections.append((number, m.group(1), m.group(2), []))
            elif line == "## Unreleased" and not sections:
                sections.append((number, None, None, []))
                unreleased = True
            else:
                raise FormError(f"{path}:{number}: a section is '## VERSION (YYYY-MM-DD)' "
                                f"or, first, '## Unreleased': {line!r}")
        elif sections:
            sections[-1][3].append((number, line))
    for number, version, date, body in sections:
        items = items_of(body, "- ", "  ", path)
        if not items:
            raise FormError(f"{path}:{number}: the section has no items")
        if version is not None:
            out.append((version, date, items))
    if not out and not unreleased:
        raise FormError(f"{path}: no release")
    return out


def entries(path):
    """[(version, date, items)] of a Debian changelog, newest first."""
    out, current = [], None
    with open(path) as f:
        lines = list(enumerate(f.read().splitlines(), 1))
    for number, line in lines:
        m = ENTRY.match(line)
        s = SIGNATURE.match(line)
        if m:
            if current is not None:
                raise FormError(f"{path}:{number}: an entry before the last one's signature")
            current = (m.group(1), [])
        elif s:
            if current is None:
                raise FormError(f"{path}:{number}: a signature outside an entry")
            try:
                date = email.utils.parsedate_to_datetime(s.group(1)).date().isoformat()
            except (TypeError, ValueError):
                raise FormError(f"{path}:{number}: not an RFC 2822 date: {s.group(1)!r}")
            out.append((current[0], date, items_of(current[1], "  * ", "    ", path)))
            current = None
        elif current is not None:
            current[1].append((number, line))
        elif line.strip():
            raise FormError(f"{path}:{number}: outside an entry: {line!r}")
    if current is not None:
        raise FormError(f"{path}: the last entry has no signature")
    return out


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    markdown, debian = argv[1], argv[2]
    try:
        wanted, found = releases(markdown), entries(debian)
    except (OSError, FormError) as e:
        print(f"check-changelog: {e}", file=sys.stderr)
        return 2
    problems = []
    for index in range(max(len(wanted), len(found))):
        if index >= len(found):
            problems.append(f"{debian} has no entry for {wanted[index][0]} of {markdown}")
            continue
        if index >= len(wanted):
            problems.append(f"{debian} has an entry for {found[index][0]}, a release that "
                            f"{markdown} does not list")
            continue
        (version, date, items), (d_version, d_date, d_items) = wanted[index], found[index]
        if version != d_version:
            problems.append(f"entry {index + 1} of {debian} is {d_version}, of {markdown} "
                            f"{version}")
            continue
        if date != d_date:
            problems.append(f"{version}: dated {d_date} in {debian}, {date} in {markdown}")
        for i in range(max(len(items), len(d_items))):
            ours = items[i] if i < len(items) else "(none)"
            theirs = d_items[i] if i < len(d_items) else "(none)"
            if ours != theirs:
                problems.append(f"{version}: item {i + 1} differs:\n  {markdown}: {ours}\n"
                                f"  {debian}: {theirs}")
    for p in problems:
        print(f"check-changelog: {p}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
