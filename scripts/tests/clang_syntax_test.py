#!/usr/bin/env python3
"""clang_syntax.py's --besides on small build folders made here: a compile that another clang build's
target makes of the same batch text with the same definitions, include folders and warnings is the
same compile whatever its optimisation, sanitizers and precompiled header; another batch text, another
definition or warning, or a compile of another target of that build is not. And how it runs its
compiles: as many at once as the cores it may use, a compiler killed by a signal reported by name."""
import os
import shlex
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import clang_syntax  # noqa: E402

BATCH = "Unity/unity_0_cxx.cxx"
OBJECT = "lib/CMakeFiles/lib.dir/Unity/unity_0_cxx.cxx.o"


def command(build: Path, extra: str = "", obj: str = OBJECT, source: str = "") -> list:
    source = source or f"{build}/lib/CMakeFiles/lib.dir/{BATCH}"
    return shlex.split(f"/usr/bin/clang++-16 -DASIO_STANDALONE -I/repo -I{build}/generated -isystem /usr/include/imgui "
                       f"-std=c++23 -Wall -Werror {extra} -o {obj} -c {source}")


class Besides(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        self.pass_build = Path(self.dir.name, "build-clang")
        self.other = Path(self.dir.name, "build-fuzz")
        for build in (self.pass_build, self.other):
            (build / "lib/CMakeFiles/lib.dir/Unity").mkdir(parents=True)
            (build / "lib/CMakeFiles/lib.dir" / BATCH).write_text('#include "/repo/lib/a.cpp"\n')

    def key(self, build, arguments):
        return clang_syntax.compile_key(arguments, build, Path(arguments[arguments.index("-c") + 1]))

    def test_a_sanitized_optimised_compile_of_the_same_batch_is_the_same(self):
        ours = self.key(self.pass_build, command(self.pass_build, "-O2 -g -Xclang -include-pch -Xclang /p/a.pch"))
        theirs = self.key(self.other, command(self.other, "-O1 -gline-tables-only -fsanitize=address,undefined "
                                                          "-Xclang -include-pch -Xclang /q/b.pch"))
        self.assertEqual(ours, theirs)

    def test_another_batch_text_definition_or_warning_is_another_compile(self):
        ours = self.key(self.pass_build, command(self.pass_build))
        for extra in ("-DVEY_SPOKE_HOST=1", "-Wno-unused", "-UNDEBUG", "-I/elsewhere", "-isystem /elsewhere"):
            with self.subTest(extra=extra):
                self.assertNotEqual(ours, self.key(self.other, command(self.other, extra)))
        (self.other / "lib/CMakeFiles/lib.dir" / BATCH).write_text('#include "/repo/lib/b.cpp"\n')
        self.assertNotEqual(ours, self.key(self.other, command(self.other)))

    def test_only_the_named_targets_compiles_are_read_from_the_other_build(self):
        (self.other / "lib/CMakeFiles/other.dir/Unity").mkdir(parents=True)
        (self.other / "lib/CMakeFiles/other.dir" / BATCH).write_text('#include "/repo/lib/c.cpp"\n')

        def edge(obj, source):
            launched = ["env", "CCACHE_SLOPPINESS=pch_defines", "/usr/bin/ccache"] + command(self.other, "", obj, source)
            return f"build {obj}: cxx {source}\n  COMMAND = {shlex.join(launched)}\n"

        other_object = "lib/CMakeFiles/other.dir/Unity/unity_0_cxx.cxx.o"
        (self.other / "build.ninja").write_text(
            "rule cxx\n  command = $COMMAND\n"
            + edge(OBJECT, f"{self.other}/lib/CMakeFiles/lib.dir/{BATCH}")
            + edge(other_object, f"{self.other}/lib/CMakeFiles/other.dir/{BATCH}")
            + f"build lib: phony {OBJECT}\nbuild other: phony {other_object}\n")
        made = clang_syntax.made_besides(self.other, "lib")
        self.assertEqual(made, {self.key(self.pass_build, command(self.pass_build))})
        other = command(self.pass_build, "", other_object, f"{self.pass_build}/lib/CMakeFiles/lib.dir/{BATCH}")
        self.assertNotIn(self.key(self.pass_build, other), made)


class Runs(unittest.TestCase):
    def test_a_compiler_ended_by_a_signal_is_named_as_such(self):
        # A killed compiler prints nothing: the report must still say what ended it.
        job = ("/", ["sh", "-c", "kill -KILL $$"], Path("lib/a.cpp"), None)
        _, code, errors = clang_syntax.check(job, dict(os.environ))
        self.assertNotEqual(code, 0)
        self.assertIn("SIGKILL", errors)
        _, code, errors = clang_syntax.check(("/", ["sh", "-c", "echo bad >&2; exit 1"], Path("a"), None),
                                             dict(os.environ))
        self.assertEqual((code, errors), (1, "bad\n"))

    def test_as_many_compiles_at_once_as_the_cores_the_run_may_use(self):
        pinned = {min(os.sched_getaffinity(0))}
        before = os.sched_getaffinity(0)
        os.sched_setaffinity(0, pinned)
        try:
            self.assertEqual(clang_syntax.usable_cores(), 1)
        finally:
            os.sched_setaffinity(0, before)


if __name__ == "__main__":
    unittest.main()
