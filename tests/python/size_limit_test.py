"""The Python module at the largest script the engine takes: categories()
on scripts of 2 GiB - 2 bytes and its neighbours, and the refusal of a
larger one, named with both sizes, before any copy of it is made.

  size_limit_test.py     (kelvara on PYTHONPATH)
"""
import time
import unittest

import kelvara
from kelvara import _engine

LOAD_MAX = 2**31 - 2


class SizeLimit(unittest.TestCase):
    def test_categories_around_the_largest_script(self):
        # One variable token ("%%%...") to the end, which the engine passes
        # sixteen bytes at a time: the step past the text's end is taken
        # from its last byte. The line end that normalising adds counts.
        painted = 1 + _engine.CAT_VAR
        rows = [
            ("the largest - 2", LOAD_MAX - 2, b"", LOAD_MAX - 2),
            ("the largest - 1", LOAD_MAX - 1, b"", LOAD_MAX - 1),
            ("the largest", LOAD_MAX, b"", LOAD_MAX),
            ("one more", LOAD_MAX + 1, b"", None),
            ("one more once a bare LF is made CR LF", LOAD_MAX, b"\n", None),
        ]
        for what, n, end, text_size in rows:
            with self.subTest(what):
                started = time.monotonic()
                script = b"%" * (n - len(end)) + end if end else b"%" * n
                if text_size is None:
                    want = n + len(end)
                    with self.assertRaisesRegex(ValueError, f"its text is {want} bytes .* at most {LOAD_MAX} "):
                        kelvara.categories(script)
                else:
                    got = kelvara.categories(script)
                    self.assertEqual(len(got), text_size)
                    self.assertEqual(got.count(painted), text_size)
                    del got
                del script
                print(f"{what}: {time.monotonic() - started:.1f} s", flush=True)


if __name__ == "__main__":
    unittest.main(verbosity=2)
