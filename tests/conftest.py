"""Every pytest tier under tests/ obeys one set of rules (no skip, no
expected failure, no empty run, a bound on every test, the Wine deviations
used told at the end), whoever runs it: tests/common/tier_rules.py."""
pytest_plugins = ["tier_rules"]
