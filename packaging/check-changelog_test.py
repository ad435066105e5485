#!/usr/bin/env python3
"""The faults check-changelog.py finds between a CHANGELOG.md and a Debian
changelog, one case a row: each row edits a pair of files that agree."""

import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "check-changelog.py")

MARKDOWN = """# Changes

## Unreleased

- Not yet in a package.

## 1.1.0 (2026-12-25)

- Random identities; the lenient
  reading of texts.
- Owned.

## 1.0.0 (2026-12-20)

- Identities.
"""

DEBIAN = """quarn-base (1.1.0-1) unstable; urgency=medium

  * Random identities; the lenient reading of
    texts.
  * Owned.

 -- A maintainer <a@quarn.example>  Fri, 25 Dec 2026 12:00:00 +0000

quarn-base (1.0.0-2) unstable; urgency=medium

  * Identities.

 -- A maintainer <a@quarn.example>  Sun, 20 Dec 2026 00:00:00 +0000
"""

# (case, file edited, text replaced, its replacement, status, what stderr names)
CASES = [
    ("agree, line breaks aside", None, "", "", 0, ""),
    ("a word changed", "debian", "Owned.", "Owned, too.", 1, "1.1.0: item 2 differs"),
    ("an item missing", "debian", "  * Owned.\n", "", 1, "1.1.0: item 2 differs"),
    ("another date", "debian", "Sun, 20 Dec", "Mon, 21 Dec", 1,
     "1.0.0: dated 2026-12-21"),
    ("a release without an entry", "markdown", "## 1.1.0", "## 1.2.0 (2026-12-26)\n\n- New.\n\n"
     "## 1.1.0", 1, "entry 1 of"),
    ("an entry without a release", "markdown", "## 1.0.0 (2026-12-20)\n\n- Identities.\n", "",
     1, "a release that"),
    ("releases in another order", "markdown", "## 1.1.0 (2026-12-25)", "## 1.0.9 (2026-12-25)",
     1, "entry 1 of"),
    ("unreleased below a release", "markdown", "## 1.0.0", "## Unreleased\n\n- x\n\n## 1.0.0",
     2, "'## Unreleased'"),
    ("a heading without a date", "markdown", "## 1.0.0 (2026-12-20)", "## 1.0.0", 2,
     "a section is"),
    ("text that is no item", "markdown", "- Owned.", "Owned.", 2, "not an item"),
    ("an entry without its signature", "debian", " -- A maintainer <a@quarn.example>  Sun", "Sun",
     2, "no signature"),
    ("a date that is no date", "debian", "Sun, 20 Dec 2026 00:00:00", "yesterday", 2,
     "not an RFC 2822 date"),
]


class CheckChangelog(unittest.TestCase):
    def test_cases(self):
        for case, edited, old, new, status, named in CASES:
            with self.subTest(case), tempfile.TemporaryDirectory() as folder:
                texts = {"markdown": MARKDOWN, "debian": DEBIAN}
                if edited:
                    self.assertIn(old, texts[edited], "the row edits text the fixture has")
                    texts[edited] = texts[edited].replace(old, new, 1)
                paths = {}
                for name, text in texts.items():
                    paths[name] = os.path.join(folder, name)
                    with open(paths[name], "w") as f:
                        f.write(text)
                result = subprocess.run([sys.executable, CHECK, paths["markdown"],
                                         paths["debian"]], capture_output=True, text=True)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(named, result.stderr)
                if status == 0:
                    self.assertEqual(result.stderr, "")


if __name__ == "__main__":
    unittest.main()
