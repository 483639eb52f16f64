"""scripts/check-deps on a small tree: every kind of breach is named with its
file and line, and the same tree without them passes."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "scripts", "check-deps")

# Allowed in any order of the layers: what a sound tree looks like.
CLEAN = {
    "core/async/CMakeLists.txt": "zm_library(zm_core_async SOURCES clock.h)\n",
    "core/async/clock.h": "#pragma once\n#include <QString>\n#include \"clock_detail.h\"\n",
    "core/async/clock_detail.h": "#pragma once\n",
    "core/ui/CMakeLists.txt": "zm_qml_module(zm_core_ui URI Zomel.Ui)\n",
    "core/ui/qml/Button.qml": "import QtQuick\n",
    "platform/vpn/CMakeLists.txt": "zm_library(zm_platform_vpn SOURCES engine.h DEPS zm_core_async)\n",
    "platform/vpn/engine.h": "#pragma once\n#include \"core/async/clock.h\"\n",
    "runner/rules/flow.h": "#pragma once\n#include \"core/async/clock.h\"\n",
    "features/nodes/presentation/CMakeLists.txt": "zm_qml_module(zm_features_nodes_presentation URI Zomel.Nodes)\n",
    "features/nodes/presentation/lines_model.h": "#pragma once\n#include \"platform/vpn/engine.h\"\n",
    "features/nodes/presentation/qml/LinesPage.qml": "import QtQuick\nimport Zomel.Ui\nimport Zomel.Nodes\n",
    "features/nodes/data/node_item.h": "#pragma once\n",
    "features/home/presentation/CMakeLists.txt":
        "zm_qml_module(zm_features_home_presentation URI Zomel.Home)\n"
        "zm_library(zm_features_home_presentation SOURCES home_model.h DEPS zm_platform_vpn)\n",
    "features/home/presentation/home_model.h":
        "#pragma once\n#include \"features/nodes/data/node_item.h\"\n#include \"../../../core/async/clock.h\"\n",
    "features/home/presentation/qml/HomePage.qml": "import QtQuick\nimport Zomel.Home\n",
    "app/shell/CMakeLists.txt": "zm_qml_module(zm_app_shell URI Zomel.App)\n",
    "app/shell/router.h": "#pragma once\n#include \"features/nodes/presentation/lines_model.h\"\n"
                          "#include \"runner/rules/flow.h\"\n",
    "app/shell/qml/Frame.qml": "import Zomel.Home\nimport Zomel.Nodes\n",
    "tests/support/fake.h": "#pragma once\n#include \"app/shell/router.h\"\n#include <tools/standin/host.h>\n",
    "bench/home_bench.cpp": "#include \"tests/support/fake.h\"\n",
    "tools/standin/host.h": "#pragma once\n#include \"core/async/clock.h\"\n",
}

# Each breach: the file and line it adds, and what the report must name.
BREACHES = [
    ("platform/vpn/contract/contract.h", "#include \"features/nodes/data/node_item.h\"\n",
     "platform/vpn/contract/contract.h:2: includes features/nodes/data/node_item.h (features) from platform"),
    ("features/home/presentation/home_texts.h", "#include \"app/shell/router.h\"\n",
     "features/home/presentation/home_texts.h:2: includes app/shell/router.h (app) from features"),
    ("core/async/timer.h", "#include <platform/vpn/engine.h>\n",
     "core/async/timer.h:2: includes platform/vpn/engine.h (platform) from core"),
    ("core/async/timer.cpp", "#include \"../../tests/support/fake.h\"\n",
     "core/async/timer.cpp:2: includes tests/support/fake.h (tests) from core"),
    ("runner/rules/placement.h", "#  include \"app/shell/router.h\"\n",
     "runner/rules/placement.h:2: includes app/shell/router.h (app) from runner"),
    ("features/home/presentation/home_card.cpp", "#include \"features/nodes/presentation/lines_model.h\"\n",
     "features/home/presentation/home_card.cpp:2: includes features/nodes/presentation/lines_model.h "
     "of features/nodes/presentation"),
    ("features/home/presentation/qml/HomeCard.qml", "import Zomel.Nodes\n",
     "features/home/presentation/qml/HomeCard.qml:2: imports Zomel.Nodes (features/nodes/presentation) "
     "of features/nodes/presentation"),
    ("core/ui/qml/Header.qml", "import Zomel.App\n",
     "core/ui/qml/Header.qml:2: imports Zomel.App (app/shell) (app) from core"),
    ("core/net/CMakeLists.txt", "zm_library(zm_core_net SOURCES net.h DEPS zm_core_async zm_platform_vpn)\n",
     "core/net/CMakeLists.txt:2: zm_core_net (core) links zm_platform_vpn (platform)"),
    ("platform/os/CMakeLists.txt", "add_library(zm_platform_os os.cpp)\ntarget_link_libraries(zm_platform_os PRIVATE zm_features_home_presentation)\n",
     "platform/os/CMakeLists.txt:3: zm_platform_os (platform) links zm_features_home_presentation (features)"),
]


def write(root, files):
    for path, text in files.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "a", encoding="utf-8") as f:
            f.write(text)


def check(root):
    result = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    return result.returncode, result.stderr


class CheckDepsTest(unittest.TestCase):
    def test_a_sound_tree_passes(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, CLEAN)
            self.assertEqual(check(root), (0, ""))

    def test_each_breach_is_named_at_its_line(self):
        for path, line, named in BREACHES:
            with self.subTest(path), tempfile.TemporaryDirectory() as root:
                write(root, CLEAN)
                # A first line that breaks nothing, so the line number is checked.
                write(root, {path: ("#pragma once\n" if not path.endswith(("qml", ".txt")) else
                                    "import QtQuick\n" if path.endswith(".qml") else "\n") + line})
                code, report = check(root)
                self.assertEqual(code, 1, report)
                problems = report.splitlines()[:-1]
                self.assertEqual(len(problems), 1, report)
                self.assertTrue(problems[0].startswith(named), report)
                self.assertIn("1 dependency problem", report)

    def test_all_breaches_at_once_are_all_named(self):
        with tempfile.TemporaryDirectory() as root:
            write(root, CLEAN)
            for path, line, _ in BREACHES:
                write(root, {path: "\n" + line})
            code, report = check(root)
            self.assertEqual(code, 1)
            self.assertIn(f"{len(BREACHES)} dependency problem", report)


if __name__ == "__main__":
    unittest.main()
