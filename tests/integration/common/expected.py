"""The tests' own statement of the main window and the tray menu (tests/expected), for
both programs' integration tests: where every control sits, its caption, and the captions
that follow from them."""

import csv
from pathlib import Path

EXPECTED = Path(__file__).resolve().parents[2] / "expected"


def _table(name):
    with open(EXPECTED / name, encoding="utf-8", newline="") as f:
        lines = [line for line in f if line.strip() and not line.startswith("#")]
    return list(csv.DictReader(lines, delimiter="\t", quoting=csv.QUOTE_NONE))


CONTROLS = {row["name"]: row for row in _table("window.tsv")}
TRAY_MENU = [row["caption"] for row in _table("tray_menu.tsv")]

PRODUCT_NAME = "Vostrel"
VERSION = CONTROLS["Edit_SoftVer"]["caption"]
MAIN_CAPTION = PRODUCT_NAME + VERSION
CLIENT_SIZE = (520, 334)


def rect(name):
    """A control's place in its parent at 96 dpi: (left, top, width, height)."""
    row = CONTROLS[name]
    return tuple(int(row[key]) for key in ("left", "top", "width", "height"))


def window_rect(name):
    """A control's place in the window's client area at 96 dpi, its parents' offsets added."""
    left, top, width, height = rect(name)
    parent = CONTROLS[name]["parent"]
    while parent != "-":
        left += int(CONTROLS[parent]["left"])
        top += int(CONTROLS[parent]["top"])
        parent = CONTROLS[parent]["parent"]
    return left, top, width, height


def caption(name):
    """A control's caption, or None when it has none or gets it at run time."""
    text = CONTROLS[name]["caption"]
    return None if text == "-" else text


def page_of(name):
    """The page a control lies on (1 or 2), or 0 for a control of the window itself."""
    while name != "-":
        if CONTROLS[name]["kind"] == "Page":
            return 1 if name == "TabSheet1" else 2
        name = CONTROLS[name]["parent"]
    return 0


# Text pasted into a text field after what it holds (the cursor at its end), and what the
# field then holds after that: a text field holds one line, so a pasted text keeps
# what comes before its first line break and the rest of it goes, as in a Windows
# single-line edit. Both programs' tests paste each one.
PASTED_INTO_TEXT_FIELD = [
    ("line1\nline2", "line1"),
    ("line1\r\nline2", "line1"),
    ("line1\rline2", "line1"),
    ("line1\n", "line1"),
    ("line1\r\n", "line1"),
    ("\r\nline2", ""),
    ("中文 text\n\nthird\r\n", "中文 text"),
    ("no line break", "no line break"),
]
