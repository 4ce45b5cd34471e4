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
