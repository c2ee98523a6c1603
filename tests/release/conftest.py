"""The release tier: its rules are every pytest tier's
(tests/common/tier_rules.py); its tests build the release twice, each
within this bound."""
TEST_TIMEOUT = 900.0


def pytest_tier_test_timeout(item):
    return TEST_TIMEOUT
