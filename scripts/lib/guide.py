#!/usr/bin/env python3
"""Writes the operator's guide as plain text with CR LF line ends, readable in Notepad.

It is taken from the docs themselves, never kept by hand: the README's opening and its
operator sections, then the whole of docs/operations.md, with Markdown's marks taken out.

    guide.py VERSION COMMIT OUTPUT
"""
import re
import sys

# The README's sections an operator needs; the rest is for those who build the program.
README_SECTIONS = ["What it does: run modes", "Where it goes", "Files it reads and writes",
                   "Exit codes", "When the data file is missing or malformed"]
WIDE = 100  # a table wider than this is written one row to a paragraph


def sections(markdown):
    """[(heading or None, [lines])] split at the "## " headings."""
    parts, heading, lines = [], None, []
    for line in markdown.splitlines():
        if line.startswith("## "):
            parts.append((heading, lines))
            heading, lines = line[3:].strip(), []
        else:
            lines.append(line)
    parts.append((heading, lines))
    return parts


def inline(text):
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)            # pictures
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)         # links keep their text
    text = text.replace("**", "").replace("`", "")
    text = re.sub(r"\\([\\`*_|])", r"\1", text)                  # escaped marks
    return text


def table(rows):
    cells = [[inline(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows
             if not re.fullmatch(r"\s*\|?[\s|:-]+\|?\s*", row)]
    widths = [max(len(r[i]) for r in cells if i < len(r)) for i in range(len(cells[0]))]
    if sum(widths) + 3 * len(widths) <= WIDE:
        out = ["  ".join(c.ljust(w) for c, w in zip(r, widths)).rstrip() for r in cells]
        out.insert(1, "  ".join("-" * w for w in widths))
        return out
    header, out = cells[0], []
    for r in cells[1:]:
        out.append(r[0])
        out += [f"    {h}: {c}" for h, c in zip(header[1:], r[1:]) if c]
        out.append("")
    return out[:-1]


def plain(lines):
    out, rows = [], []
    for line in lines + [""]:
        if line.lstrip().startswith("|"):
            rows.append(line)
            continue
        if rows:
            out += table(rows)
            rows = []
        if line.startswith("# "):
            title = inline(line[2:].strip())
            out += [title, "=" * len(title)]
        else:
            out.append(inline(line).rstrip())
    # No runs of blank lines where a picture stood.
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip("\n")
    return text.split("\n")


def heading(title):
    return ["", title, "-" * len(title)]


def main():
    version, commit, output = sys.argv[1:4]
    with open("README.md", encoding="utf-8") as f:
        readme = dict(sections(f.read()))
    with open("docs/operations.md", encoding="utf-8") as f:
        operations = sections(f.read())

    lines = plain(readme[None])
    lines += ["", f"Version {version}, built from commit {commit}."]
    for name in README_SECTIONS:
        lines += heading(inline(name)) + [""] + plain(readme[name])
    lines += [""] + plain(operations[0][1])
    for name, body in operations[1:]:
        lines += heading(inline(name)) + [""] + plain(body)
    text = "\r\n".join(lines).rstrip() + "\r\n"
    with open(output, "wb") as f:
        f.write(text.encode("cp1252"))


if __name__ == "__main__":
    main()
