"""The one leak verdict of the end-to-end tests (test_soak.py,
test_resources.py), on the rules of the Windows soaks' (ExpectFlat,
tests/win/leak_policy.h): a count of what the process holds must not grow
from the samples taken before to those taken after, but by what the Wine
deviations the case names allow (tests/common/wine_deviations.py), and by
nothing else. Object counts (handles, GDI and USER objects, threads,
windows) compare the lowest sample of each side, since a render or a box
may hold an object for a moment; private bytes compare the medians. A
deviation is noted as used, at the case, only where the growth needed it.
"""
import statistics
from typing import NamedTuple

from wine_deviations import DC_CACHE_SURFACE, DIALOG_MEMORY, HEAP_COMMIT_STEP, WINDOW_SURFACES

PAGE = 4096


class Verdict(NamedTuple):
    name: str
    before: int
    after: int
    growth: int
    allowed: int
    by: tuple  # the deviations whose allowance counts

    @property
    def ok(self):
        return self.allowed is None or self.growth <= self.allowed  # None: not judged

    def __str__(self):
        why = f" by {', '.join(self.by)}" if self.by else ""
        return (f"{self.name}: {self.before} -> {self.after} ({self.growth:+d}, "
                f"allowed {self.allowed}{why})")


# The counts probe.exe gives of a process that every leak verdict judges.
COUNTS = ("private_bytes", "handles", "gdi", "user_objects")


def all_counted(resources, where):
    """`resources`, probe.exe's counts of a process, once every count of
    COUNTS is there: one it could not read fails the test, naming it and
    `where`, since a sample without it would prove nothing."""
    missing = [key for key in COUNTS if resources.get(key) is None]
    assert not missing, f"{where}: probe.exe could not count {', '.join(missing)}: {resources}"
    return resources


def _value(sample, key):
    """A count of a sample: a probe's answer (a dict) or a named tuple."""
    value = sample[key] if isinstance(sample, dict) else getattr(sample, key)
    assert value is not None, f"a sample without its {key}: {sample}"
    return value


def lowest(samples, key):
    return min(_value(s, key) for s in samples)


def median(samples, key):
    return int(statistics.median(_value(s, key) for s in samples))


def judge(name, before, after, allowances=()):
    """The verdict on one count; `allowances` are (deviation, how much it
    lets this count grow here), each named by the case that calls. Where
    the count grew within them, those it took, in their order, to cover the
    growth are noted as used."""
    granted = [(deviation, most) for deviation, most in allowances if most > 0]
    allowed = sum(most for _, most in granted)
    growth = after - before
    if 0 < growth <= allowed:
        covered = 0
        for deviation, most in granted:
            deviation.use(depth=1)
            covered += most
            if covered >= growth:
                break
    return Verdict(name, before, after, growth, allowed,
                   tuple(deviation.name for deviation, _ in granted))


def dc_cache_surface(first_types, last_types):
    """(DC_CACHE_SURFACE, how much of the GDI growth between two counts by
    type, {type: count}, is the one window surface Wine's DC cache may
    hold): 0 where the counts have no types (Windows)."""
    if not first_types or not last_types:
        return DC_CACHE_SURFACE, 0
    most = DC_CACHE_SURFACE.allows["gdi_types"]
    return DC_CACHE_SURFACE, sum(
        min(max(last_types.get(t, 0) - first_types.get(t, 0), 0), n) for t, n in most.items())


def surface_bytes(windows):
    """What the window surfaces of `windows` (the probe's, of one process)
    take of its memory under Wine (WINDOW_SURFACES), page by page."""
    per_pixel = WINDOW_SURFACES.allows["bytes_per_pixel"]
    return sum(-(-w.rect.width * w.rect.height * per_pixel // PAGE) * PAGE
               for w in windows if w.visible)


def window_surfaces(first_bytes, last_bytes):
    """(WINDOW_SURFACES, how much more the surfaces take at the end)."""
    return WINDOW_SURFACES, max(last_bytes - first_bytes, 0)


def dialog_memory(dialogs, choosers):
    """(DIALOG_MEMORY, what Wine keeps of `dialogs` settings dialogs and
    `choosers` choosers shown and closed)."""
    return DIALOG_MEMORY, (dialogs * DIALOG_MEMORY.allows["dialog"]
                           + choosers * DIALOG_MEMORY.allows["chooser"])


def heap_commit_step():
    """(HEAP_COMMIT_STEP, the one step of Wine's heap a memory count may
    take)."""
    return HEAP_COMMIT_STEP, HEAP_COMMIT_STEP.allows["bytes"]
