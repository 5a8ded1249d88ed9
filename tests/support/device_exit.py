"""vantrel-device's exit statuses as doc/vantrel-device.md states them and
scripts rely on them: written out here, not read from the code, so that a
change to one fails the tests that expect it."""

DONE = 0          # did all it says, and every result is good
NOT_ALL_GOOD = 1  # did its work (and kept it), but not every result is good
USAGE = 2
NOTHING_DONE = 3  # nothing done, written or recorded
INTERRUPTED = 130 # a signal or console event: nothing recorded, both outputs at 0 V
