#!/usr/bin/env python3
"""layers.py on small trees made here: a clean tree passes; cycles of three folders, cycles among test
folders, includes of internal headers from outside, includes up vey-render's layers and folders in none
of them fail, each named in what it prints."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "layers.py")

# A clean tree: vey-render's floors include downwards, its tests use its insides, and vey-client
# reaches vey-render only through the face and the test support.
CLEAN = {
    "vey-render/src/vk/internal.hpp": "// Shared state. Nothing outside src/vk includes this.\n",
    "vey-render/src/vk/device.hpp": '#include "vey-render/src/vk/internal.hpp"\n',
    "vey-render/src/pass/pass.hpp": '#include "vey-render/src/vk/device.hpp"\n',
    "vey-render/src/missiles/pass.hpp": '#include "vey-render/src/pass/pass.hpp"\n',
    "vey-render/src/scene/scene.hpp": '#include "vey-render/src/pass/pass.hpp"\n',
    "vey-render/src/face/renderer.hpp": '#include "vey-render/src/scene/scene.hpp"\n',
    "vey-render/tests/support/fixture.hpp": '#include "vey-render/src/vk/device.hpp"\n',
    "vey-render/tests/units/pass_test.cpp": '#include "vey-render/src/pass/pass.hpp"\n'
                                            '#include "vey-render/tests/support/fixture.hpp"\n',
    "bench/vey-render/pass_bench.cpp": '#include "vey-render/src/missiles/pass.hpp"\n',
    "vey-client/src/play/play.hpp": '#include "vey-render/src/face/renderer.hpp"\n',
    "vey-client/tests/support/rig.hpp": '#include "vey-client/src/play/play.hpp"\n',
    "vey-client/tests/play/play_test.cpp": '#include "vey-client/tests/support/rig.hpp"\n'
                                           '#include "vey-render/tests/support/fixture.hpp"\n',
}


class Layers(unittest.TestCase):
    def run_on(self, changes, without=()):
        with tempfile.TemporaryDirectory() as root:
            for path, text in {**CLEAN, **changes}.items():
                if path in without:
                    continue
                os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            done = subprocess.run([sys.executable, SCRIPT, root, "--quiet"], capture_output=True, text=True)
        return done.returncode, done.stdout + done.stderr

    def test_a_clean_tree_passes(self):
        code, out = self.run_on({})
        self.assertEqual(code, 0, out)
        self.assertIn("0 folder cycles, 0 includes of internal headers", out)

    def test_a_cycle_of_three_folders_fails_with_its_folders_and_edges(self):
        # pass -> vk is there already; vk -> missiles -> pass closes a cycle with no mutual pair in it.
        code, out = self.run_on({
            "vey-render/src/vk/device.hpp": '#include "vey-render/src/vk/internal.hpp"\n'
                                            '#include "vey-render/src/missiles/pass.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("vey-render: a cycle of 3 folders: src/missiles, src/pass, src/vk", out)
        self.assertIn("src/vk -> src/missiles by vey-render/src/vk/device.hpp", out)
        self.assertIn("src/pass -> src/vk by vey-render/src/pass/pass.hpp", out)
        self.assertNotIn("src/scene", out)

    def test_a_cycle_among_test_folders_fails(self):
        code, out = self.run_on({
            "vey-client/tests/support/rig.hpp": '#include "vey-client/tests/play/stand_in.hpp"\n',
            "vey-client/tests/play/stand_in.hpp": '#include "vey-client/tests/support/rig.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("vey-client: a cycle of 2 folders: tests/play, tests/support", out)

    def test_a_cycle_through_a_bench_fails(self):
        code, out = self.run_on({
            "bench/vey-render/rig.hpp": '#include "vey-render/src/pass/pass.hpp"\n',
            "vey-render/src/pass/pass.hpp": '#include "bench/vey-render/rig.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("vey-render: a cycle of 3 folders: bench, src/missiles, src/pass", out)

    def test_a_component_without_a_face_folder_keeps_only_its_folders_rules(self):
        changes = {"vey-client/src/play/play.hpp": '#include "vey-render/src/missiles/pass.hpp"\n'}
        code, out = self.run_on(changes, without={"vey-render/src/face/renderer.hpp"})
        self.assertEqual(code, 0, out)
        code, out = self.run_on({**changes, "vey-client/src/play/play.cpp": '#include "vey-render/src/vk/internal.hpp"\n'},
                                without={"vey-render/src/face/renderer.hpp"})
        self.assertEqual(code, 1, out)
        self.assertIn("kept inside src/vk by its own comment", out)

    def test_includes_of_internal_headers_from_outside_fail(self):
        cases = [
            ("a feature's header from the client", "vey-client/src/play/play.hpp",
             "vey-render/src/missiles/pass.hpp", "is internal to vey-render"),
            ("a feature's header from the client's tests", "vey-client/tests/play/play_test.cpp",
             "vey-render/src/missiles/pass.hpp", "is internal to vey-render"),
            ("a shared bench helper past the face", "bench/support/loop.hpp",
             "vey-render/src/scene/scene.hpp", "is internal to vey-render"),
            ("the test support from the client's own code", "vey-client/src/play/play.hpp",
             "vey-render/tests/support/fixture.hpp", "for tests and benchmarks only"),
            ("a bench helper from the client's own code", "vey-client/src/play/play.hpp",
             "bench/vey-render/rig.hpp", "for tests and benchmarks only"),
            ("a folder's own header from its component's tests", "vey-render/tests/units/pass_test.cpp",
             "vey-render/src/vk/internal.hpp", "kept inside src/vk by its own comment"),
            ("a folder's own header from a sibling folder", "vey-render/src/pass/pass.hpp",
             "vey-render/src/vk/internal.hpp", "kept inside src/vk by its own comment"),
        ]
        for what, includer, target, why in cases:
            with self.subTest(what):
                code, out = self.run_on({includer: f'#include "{target}"\n'})
                self.assertEqual(code, 1, out)
                self.assertIn(f"{includer}: includes {target}: ", out)
                self.assertIn(why, out)


    def test_an_include_up_the_layers_fails_even_without_a_cycle(self):
        cases = [
            ("the scene including a feature", "vey-render/src/scene/scene.hpp", "vey-render/src/missiles/pass.hpp",
             "lies in the features layer, above its includer's scene layer"),
            ("a scene subfolder including a feature", "vey-render/src/scene/records/rows.hpp",
             "vey-render/src/missiles/pass.hpp", "lies in the features layer, above its includer's scene layer"),
            ("a feature including the face", "vey-render/src/missiles/pass.hpp", "vey-render/src/face/renderer.hpp",
             "lies in the top layer, above its includer's features layer"),
        ]
        for what, includer, target, why in cases:
            with self.subTest(what):
                code, out = self.run_on({includer: CLEAN.get(includer, "") + f'#include "{target}"\n'})
                self.assertEqual(code, 1, out)
                self.assertIn("0 folder cycles", out)
                self.assertIn(f"{includer}: includes {target}: {target} {why}", out)

    def test_an_include_down_the_layers_passes(self):
        code, out = self.run_on({
            "vey-render/src/scene/part.hpp": '#include "vey-render/src/pass/pass.hpp"\n',
            "vey-render/src/missiles/mirror.hpp": '#include "vey-render/src/scene/part.hpp"\n'
                                                  '#include "vey-render/src/vk/device.hpp"\n',
            "vey-render/src/render_pipeline.hpp": '#include "vey-render/src/vk/device.hpp"\n'})
        self.assertEqual(code, 0, out)

    def test_a_folder_in_no_layer_fails_once(self):
        code, out = self.run_on({
            "vey-render/src/novel/a.hpp": '#include "vey-render/src/pass/pass.hpp"\n',
            "vey-render/src/novel/inner/b.hpp": '#include "vey-render/src/novel/a.hpp"\n'})
        self.assertEqual(code, 1, out)
        self.assertEqual(out.count("vey-render/src/novel is in none of vey-render's layers"), 1, out)


if __name__ == "__main__":
    unittest.main()
