"""The program's resource ids, read from res/resource.h (the file the
program is built with) rather than written again in a test: both pytest
tiers use them."""
import os
import re

RESOURCE_HEADER = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                               os.pardir, os.pardir, "res", "resource.h")
_DEFINE = re.compile(r"^\s*#define\s+(\w+)\s+(\d+|0x[0-9A-Fa-f]+)\b", re.MULTILINE)


def read_resource_ids(path=RESOURCE_HEADER):
    """Every `#define NAME number` of res/resource.h."""
    with open(path, encoding="utf-8") as f:
        return {name: int(value, 0) for name, value in _DEFINE.findall(f.read())}


RESOURCE_IDS = read_resource_ids()


def resource_id(name):
    assert name in RESOURCE_IDS, f"res/resource.h defines no {name}"
    return RESOURCE_IDS[name]
