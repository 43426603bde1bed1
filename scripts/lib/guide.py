#!/usr/bin/env python3
"""Writes the operator's guide as plain text with CR LF line ends, readable in Notepad.

It is taken from the docs themselves, never kept by hand: the README's opening and its
operator sections, then the whole of docs/operations.md, with Markdown's marks taken out.

    guide.py VERSION COMMIT OUTPUT [--snapshot]
"""
import re
import sys
import textwrap

# The README's sections an operator needs; the rest is for those who build the program.
README_SECTIONS = ["What it does: run modes", "Setting it up", "Files it reads and writes",
                   "The event log", "Exit codes"]
WIDTH = 78  # Notepad without word wrap shows every line whole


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


SNAPSHOT = "A snapshot of work not yet released under a version of its own."
KEEP = "\0"  # a blank inside a short code span: no line breaks there
# A text the program shows or logs (each ends in "...") stands apart from the prose: quoted,
# on a line of its own, with the punctuation that follows it.
OPEN, CLOSE = "\1", "\2"
TEXT = re.compile(OPEN + "([^" + CLOSE + "]*)" + CLOSE + r"([^\s" + OPEN + "]*)")
version = "<version>"  # the release's, once main() knows it


def inline(text):
    text = re.sub(r"`([^`]* [^`]*\.\.\.)`", lambda m: OPEN + m.group(1).replace(" ", KEEP) + CLOSE, text)
    # A log line or a key stays on one line, so a search for it finds it.
    text = re.sub(r"`([^`]{1,60})`", lambda m: "`" + m.group(1).replace(" ", KEEP) + "`", text)
    text = re.sub(r"!\[[^\]]*\]\([^)]*\)", "", text)            # pictures
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", text)         # links keep their text
    text = text.replace("**", "").replace("`", "")
    text = re.sub(r"\\([\\`*_|])", r"\1", text)                  # escaped marks
    return text.replace("<version>", version)


def quoted(text):
    """The texts in text as they read on lines of their own."""
    return TEXT.sub(lambda m: '"' + m.group(1) + '"' + m.group(2), text)


def wrap_prose(text, indent, hanging):
    return textwrap.wrap(text, WIDTH, initial_indent=indent, subsequent_indent=hanging,
                         break_long_words=False, break_on_hyphens=False)


def wrap(text, indent="", hanging=None):
    """text as lines of WIDTH at most, the first indented by indent, the rest by hanging; each
    of the program's texts whole on a line of its own, further in than the prose around it."""
    hanging = indent if hanging is None else hanging
    out, at = [], 0
    for m in TEXT.finditer(text):
        out += wrap_prose(text[at:m.start()].strip(), indent if not out else hanging, hanging)
        line = quoted(m.group(0))
        # Never broken, so that Notepad's Find finds it: less indented when it does not fit,
        # and wider than a line only when it cannot fit at all.
        leads = [indent] if not out else [hanging + "    ", hanging]
        lead = next((lead for lead in leads + [""] if len(lead + line) <= WIDTH), "")
        out.append(lead + line)
        at = m.end()
    out += wrap_prose(text[at:].strip(), indent if not out else hanging, hanging)
    return out or [indent.rstrip()]


def table(rows):
    """A table that fits as columns; else one block a row, each cell on lines of its own."""
    cells = [[inline(c.strip()) for c in row.strip().strip("|").split("|")] for row in rows
             if not re.fullmatch(r"\s*\|?[\s|:-]+\|?\s*", row)]
    widths = [max(len(quoted(r[i])) for r in cells if i < len(r)) for i in range(len(cells[0]))]
    if sum(widths) + 2 * (len(widths) - 1) <= WIDTH:
        out = ["  ".join(quoted(c).ljust(w) for c, w in zip(r, widths)).rstrip() for r in cells]
        out.insert(1, "  ".join("-" * w for w in widths))
        return out
    # A row whose first cell is empty goes on with the row above.
    header, out = cells[0], []
    for r in cells[1:]:
        out += [""] if out else []
        if r[0]:
            out += wrap(r[0])
        for h, c in zip(header[1:], r[1:]):
            if c:
                out += wrap(f"{h}: {c}", "    ", "        ")
    return out


ITEM = re.compile(r"(\s*)([-*]|\d+\.) ")


def plain(lines):
    """Markdown lines as plain text: paragraphs and list items joined and wrapped at WIDTH,
    indented code kept as it stands."""
    out, rows, block = [], [], None  # block: [indent, hanging, words] of the text being joined

    def flush():
        nonlocal block
        if block:
            out.extend(wrap(" ".join(block[2]), block[0], block[1]))
        block = None

    previous_blank, code = True, False  # code: the line before was preformatted
    for line in lines + [""]:
        if line.lstrip().startswith("|"):
            flush()
            rows.append(line)
            previous_blank = False
            continue
        if rows:
            out += table(rows)
            rows = []
        item = ITEM.match(line)
        if not line.strip():
            flush()
            out.append("")
        elif line.startswith("# "):
            flush()
            title = inline(line[2:].strip())
            out += [title, "=" * len(title)]
        elif line.startswith("### "):
            flush()
            title = inline(line[4:].strip())
            out += [title, "~" * len(title)]
        elif line.startswith("    ") and (previous_blank or code) and block is None and not item:
            text = inline(line).rstrip()
            if len(text) > WIDTH:
                sys.exit(f"guide: a preformatted line wider than {WIDTH}: {text!r}")
            out.append(text)
            code = True
            continue
        elif item:
            flush()
            bullet = item.group(1) + item.group(2) + " "
            block = [bullet, " " * len(bullet), [inline(line[item.end():]).strip()]]
        elif block is not None:
            block[2].append(inline(line).strip())
        else:
            indent = line[:len(line) - len(line.lstrip())]
            block = [indent, indent, [inline(line).strip()]]
        previous_blank, code = not line.strip(), False
    flush()
    # No runs of blank lines where a picture stood.
    text = re.sub(r"\n{3,}", "\n\n", "\n".join(out)).strip("\n")
    return text.split("\n")


def heading(title):
    return ["", title, "-" * len(title)]


def main():
    global version
    version, commit, output = sys.argv[1:4]
    with open("README.md", encoding="utf-8") as f:
        readme = dict(sections(f.read()))
    with open("docs/operations.md", encoding="utf-8") as f:
        operations = sections(f.read())

    lines = plain(readme[None])
    lines += ["", f"Version {version}, built from commit {commit}."]
    if sys.argv[4:] == ["--snapshot"]:
        # Its files do not bear the names the guide gives them, nor is it what its version names.
        lines += [SNAPSHOT] + wrap_prose(
            f"Not for production: it bears the version {version}, but is not that release. Its files "
            f"are named for the commit too: autostartup-{version}-snapshot-{commit[:12]}-win32.zip "
            "where this guide says autostartup-" + version + "-win32.zip, and so on.", "", "")
    for name in README_SECTIONS:
        lines += heading(inline(name)) + [""] + plain(readme[name])
    lines += [""] + plain(operations[0][1])
    for name, body in operations[1:]:
        lines += heading(inline(name)) + [""] + plain(body)
    text = "\r\n".join(lines).rstrip().replace(KEEP, " ") + "\r\n"
    with open(output, "wb") as f:
        f.write(text.encode("cp1252"))


if __name__ == "__main__":
    main()
