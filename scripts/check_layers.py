#!/usr/bin/python3
"""Layer check: a source folder includes ("folder/...") only folders of a lower rank, and no
file up to the toolkit-free ranks includes a Qt header. Prints each break as file:line and
exits 1. Usage: check_layers.py [root] (default: the tree this script sits in)."""
import fnmatch
import pathlib
import re
import sys

UIDWRITER_WINDOW = "uidwriter window"  # the UID writer's Qt window files, a front end

# Lowest first. Folders of one rank may not include each other; a folder may include itself.
RANKS = {
    "trace": 0, "text": 0, "net": 0,
    "settings": 1, "discovery": 1, "xls": 1,
    "maintenance": 2, "pool": 2,
    "pgpool": 3,
    "uidwriter": 4,
    "frontend": 5, "sim": 5,
    "guikit": 6,
    "app": 7, "cli": 7, UIDWRITER_WINDOW: 7, "win": 7,
}
# Files that belong to another layer than their folder: (pattern, layer).
FILE_LAYERS = [("uidwriter/modify_uid_dlg*", UIDWRITER_WINDOW)]
# Front ends that may include a front end of their own rank: (layer, included layer, why).
PEERS = [("app", UIDWRITER_WINDOW, "the main window opens the UID writer window")]
# Highest rank whose files must stay free of Qt, and the front ends above it that are too.
QT_FREE_UP_TO = 5
QT_FREE_FRONT_ENDS = {"win"}

# Breaks that exist today: (file pattern, included layer, why). An entry that matches nothing
# fails the check, so that the list only shrinks.
ALLOWED = [
]

SOURCE_SUFFIXES = {".h", ".cpp"}
LOCAL_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+/[^"]*)"')
QT_INCLUDE = re.compile(r"^\s*#\s*include\s*<(Q[A-Za-z]*)")


def layer_of(rel: str) -> str:
    for pattern, layer in FILE_LAYERS:
        if fnmatch.fnmatch(rel, pattern):
            return layer
    return rel.split("/", 1)[0]


def include_break(own: str, target: str) -> str | None:
    """Why layer `own` may not include layer `target`, or None."""
    if target == own:
        return None
    if target not in RANKS:
        return f"includes {target}/, which is no layer"
    if RANKS[target] < RANKS[own] or any(a == own and b == target for a, b, _ in PEERS):
        return None
    return f"includes {target}/ (rank {RANKS[target]}) from {own} (rank {RANKS[own]})"


def check(root: pathlib.Path, allowed=ALLOWED) -> list[str]:
    problems, used = [], set()
    for folder in sorted(f for f in RANKS if (root / f).is_dir()):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
                continue
            rel = path.relative_to(root).as_posix()
            own = layer_of(rel)
            lines = path.read_text(encoding="utf-8", errors="replace").splitlines()
            for number, line in enumerate(lines, 1):
                why, included = None, None
                if m := LOCAL_INCLUDE.match(line):
                    included = layer_of(m.group(1))
                    why = include_break(own, included)
                elif (m := QT_INCLUDE.match(line)) and (RANKS[own] <= QT_FREE_UP_TO
                                                         or own in QT_FREE_FRONT_ENDS):
                    included = "Qt"
                    why = f"includes the Qt header <{m.group(1)}> (rank {RANKS[own]})"
                if why is None:
                    continue
                hits = [a for a in allowed if fnmatch.fnmatch(rel, a[0]) and a[1] == included]
                if hits:
                    used.update(hits)
                else:
                    problems.append(f"{rel}:{number}: {why}")
    for entry in allowed:
        if entry not in used:
            problems.append(f"{pathlib.Path(__file__).name}: allowed break {entry[:2]} no "
                            "longer exists: remove it from ALLOWED")
    return problems


def main() -> int:
    root = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent
    problems = check(root)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
