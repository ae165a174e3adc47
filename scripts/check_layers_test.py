#!/usr/bin/python3
"""The layer check on small trees made up here: one file and one include line each."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

HERE = pathlib.Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
import check_layers  # noqa: E402

# (file, line, the break the check reports, or None when the line is allowed)
CASES = [
    ("discovery/a.cpp", '#include "net/ipv4.h"', None),
    ("discovery/a.cpp", '#include "discovery/b.h"', None),
    ("net/a.cpp", '#include "text/t.h"', "includes text/ (rank 0) from net (rank 0)"),
    ("trace/a.h", '  #  include "pool/p.h"', "includes pool/ (rank 2) from trace (rank 0)"),
    ("pgpool/a.h", '#include "uidwriter/x.h"', "includes uidwriter/ (rank 4) from pgpool (rank 3)"),
    ("pool/sub/a.cpp", '#include "pgpool/x.h"', "includes pgpool/ (rank 3) from pool (rank 2)"),
    ("uidwriter/a.cpp", '#include "uidwriter/modify_uid_dlg.h"',
     "includes uidwriter window/ (rank 7) from uidwriter (rank 4)"),
    ("uidwriter/modify_uid_dlg_x.cpp", '#include "uidwriter/auto_assign.h"', None),
    ("uidwriter/modify_uid_dlg.cpp", '#include "guikit/w.h"', None),
    ("uidwriter/modify_uid_dlg.cpp", '#include "cli/c.h"',
     "includes cli/ (rank 7) from uidwriter window (rank 7)"),
    ("app/a.cpp", '#include "uidwriter/modify_uid_dlg.h"', None),
    ("app/a.cpp", '#include "cli/table.h"', "includes cli/ (rank 7) from app (rank 7)"),
    ("cli/a.cpp", '#include "app/w.h"', "includes app/ (rank 7) from cli (rank 7)"),
    ("cli/a.cpp", '#include "sim/device.h"', None),
    ("sim/a.cpp", '#include "frontend/f.h"', "includes frontend/ (rank 5) from sim (rank 5)"),
    ("discovery/a.cpp", '#include "tests/helper.h"', "includes tests/, which is no layer"),
    ("discovery/a.cpp", '#include "local.h"', None),
    ("frontend/a.h", "#include <QString>", "includes the Qt header <QString> (rank 5)"),
    ("uidwriter/a.h", "#include <QtCore/QObject>", "includes the Qt header <QtCore> (rank 4)"),
    ("guikit/a.h", "#include <QWidget>", None),
    ("net/a.cpp", "#include <net/if.h>", None),
    ("tests/a.cpp", '#include "app/w.h"', None),
    ("pool/a.txt", '#include "app/w.h"', None),
]


def tree_with(root: pathlib.Path, rel: str, line: str) -> None:
    path = root / rel
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"// a file\n{line}\n")


class CheckLayers(unittest.TestCase):
    def test_each_include(self):
        for rel, line, want in CASES:
            with self.subTest(file=rel, line=line), tempfile.TemporaryDirectory() as d:
                tree_with(pathlib.Path(d), rel, line)
                got = check_layers.check(pathlib.Path(d), allowed=[])
                self.assertEqual(got, [f"{rel}:2: {want}"] if want else [])

    def test_allowed_breaks_pass_and_unused_entries_fail(self):
        with tempfile.TemporaryDirectory() as d:
            tree_with(pathlib.Path(d), "discovery/a.cpp", '#include "maintenance/t.h"')
            entry = ("discovery/*.cpp", "maintenance", "why")
            self.assertEqual(check_layers.check(pathlib.Path(d), allowed=[entry]), [])
            stale = ("app/b.cpp", "cli", "why")
            got = check_layers.check(pathlib.Path(d), allowed=[entry, stale])
            self.assertEqual(len(got), 1)
            self.assertIn("('app/b.cpp', 'cli') no longer exists", got[0])

    def test_command_names_file_line_and_folder_and_fails(self):
        with tempfile.TemporaryDirectory() as d:
            # The real allow-list is in force: name its files so that none is unused.
            for rel, included, _ in check_layers.ALLOWED:
                tree_with(pathlib.Path(d), rel.replace("*", "x"), f'#include "{included}/y.h"')
            run = [sys.executable, str(HERE / "check_layers.py"), d]
            self.assertEqual(subprocess.run(run, capture_output=True, text=True).returncode, 0)
            tree_with(pathlib.Path(d), "maintenance/m.cpp", '#include "pgpool/p.h"')
            result = subprocess.run(run, capture_output=True, text=True)
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stdout,
                             "maintenance/m.cpp:2: includes pgpool/ (rank 3) from maintenance "
                             "(rank 2)\n")


if __name__ == "__main__":
    unittest.main()
