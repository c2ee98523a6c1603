// The text of T.dat: the first-line reader, the "%i-%i-%i-%i:%i:%i"
// scanner and the writer's bytes. The same table of scanner cases runs on
// the host and on Windows, and each case whose numbers fit in 32 bits is
// also checked against that platform's own sscanf.

// Call the Windows C runtime's own sscanf, not MinGW's replacement.
#define __USE_MINGW_ANSI_STDIO 0

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/unit/time_test_support.h"
#include "time/target_text.h"

namespace {

using std::string;

struct ScanCase {
  const char* name;
  string text;
  int count;
  std::array<int32_t, 6> values;  // the first `count` are checked
  bool outOfRange;
};

const ScanCase kScanCases[] = {
    {"plain", "2024-1-4-12:34:56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"trailing line feed", "2024-1-4-12:34:56\n", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"empty", "", 0, {}, false},
    {"leading zeros read as octal", "2024-01-04-12:34:56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"08 stops at the 8", "2024-01-08-12:34:56", 3, {2024, 1, 0}, false},
    {"09 seconds read as 0", "2024-1-4-12:34:09", 6, {2024, 1, 4, 12, 34, 0}, false},
    {"octal 017", "017-1-1-0:0:0", 6, {15, 1, 1, 0, 0, 0}, false},
    {"hexadecimal year", "0x7E8-1-4-12:34:56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"hexadecimal, capital X, small digits", "0X7e8-1-4-12:34:56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"hexadecimal stops at a non-digit", "0x1G-1", 1, {1}, false},
    {"0x without a digit reads as 0", "0xg", 1, {0}, false},
    {"0x without a digit, then the separator", "0x-1-4-12:34:56", 6, {0, 1, 4, 12, 34, 56}, false},
    {"0x at the end", "2024-0x", 2, {2024, 0}, false},
    {"white space before numbers", "2024- 1- 4- 12: 34: 56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"every kind of white space first", " \t\v\f\r\n2024-1-4-12:34:56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"white space before a separator", "2024 -1-4-12:34:56", 1, {2024}, false},
    {"text after the sixth number", "2024-1-4-12:34:56 and more text", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"a seventh field is not looked at", "2024-1-4-12:34:56:78", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"digits after the seconds belong to them", "2024-1-4-12:34:567", 6, {2024, 1, 4, 12, 34, 567}, false},
    {"year below 100 still scans", "99-12-31-23:59:59", 6, {99, 12, 31, 23, 59, 59}, false},
    {"an Invalid target as written", "-1--1--1--1:-1:-1", 6, {-1, -1, -1, -1, -1, -1}, false},
    {"plus signs", "+2024-+1-+4-+12:+34:+56", 6, {2024, 1, 4, 12, 34, 56}, false},
    {"signed hexadecimal and octal", "-0x10-+010", 2, {-16, 8}, false},
    {"white space after a sign", "- 1", 0, {}, false},
    {"sign alone", "-", 0, {}, false},
    {"two signs", "+-1", 0, {}, false},
    {"wrong separator", "2024-1-4-12-34-56", 4, {2024, 1, 4, 12}, false},
    {"colon too early", "2024:1", 1, {2024}, false},
    {"separator missing at the end", "2024-1-4", 3, {2024, 1, 4}, false},
    {"letters", "abc", 0, {}, false},
    {"byte-order mark", "\xEF\xBB\xBF" "2024-1-4-12:34:56", 0, {}, false},
    {"UTF-16 with byte-order mark", string("\xFF\xFE" "2\0" "0\0", 6), 0, {}, false},
    {"UTF-16 without a mark stops at the first zero", string("2\0" "0\0", 4), 1, {2}, false},
    {"zero byte ends the text", string("2024-1\0-4-12:34:56", 18), 2, {2024, 1}, false},
    {"no-break space is not white space", "\xA0" "2024", 0, {}, false},
    {"0 alone", "0-00-0x0", 3, {0, 0, 0}, false},
    {"largest int", "2147483647--2147483648", 2, {2147483647, -2147483647 - 1}, false},
    {"all 32 bits", "4294967295-0xFFFFFFFF--4294967295", 3, {-1, -1, 1}, true},
    {"one past the largest int", "2147483648", 1, {-2147483647 - 1}, true},
    {"one below the smallest int", "-2147483649", 1, {2147483647}, true},
    {"33 bits keep the low 32", "4294969392", 1, {2096}, true},
    {"far too long keeps the low 32", "99999999999999999999", 1, {1661992959}, true},
    {"long hexadecimal keeps the low 32", "0x1234567890-1", 2, {0x34567890, 1}, true},
};

TEST(TargetTextScan, TableOfCases) {
  for (const ScanCase& c : kScanCases) {
    SCOPED_TRACE(c.name);
    const ScannedNumbers got = ScanTargetText(c.text);
    EXPECT_EQ(got.count, c.count);
    for (int i = 0; i < c.count && i < got.count; ++i) {
      EXPECT_EQ(got.values[i], c.values[i]) << "number " << i + 1;
    }
    EXPECT_EQ(got.outOfRange, c.outOfRange);
  }
}

// The platform's own sscanf agrees on every case whose numbers fit in a
// signed 32-bit int (the C library leaves any other to the implementation:
// glibc keeps the low 32 bits as the scanner does, Wine's msvcrt
// saturates). The text
// is handed over as the C string it is in memory, up to its first zero.
TEST(TargetTextScan, PlatformSscanfAgrees) {
  for (const ScanCase& c : kScanCases) {
    if (c.outOfRange) continue;
    SCOPED_TRACE(c.name);
    int v[6] = {0, 0, 0, 0, 0, 0};
    int n = std::sscanf(c.text.c_str(), "%i-%i-%i-%i:%i:%i", &v[0], &v[1],
                        &v[2], &v[3], &v[4], &v[5]);
    if (n < 0) n = 0;  // EOF before the first number: nothing read
    EXPECT_EQ(n, c.count);
    for (int i = 0; i < c.count && i < n; ++i) {
      EXPECT_EQ(v[i], c.values[i]) << "number " << i + 1;
    }
  }
}

TEST(TargetTextFirstLine, TextModeFirstLine) {
  struct Case {
    const char* name;
    string bytes;
    string line;
  };
  const Case cases[] = {
      {"no line end", "abc", "abc"},
      {"line feed ends the line and stays", "abc\ndef", "abc\n"},
      {"CR LF becomes LF", "abc\r\ndef", "abc\n"},
      {"lone CR stays", "abc\rdef", "abc\rdef"},
      {"CR at the end stays", "abc\r", "abc\r"},
      {"CR CR LF keeps the first CR", "\r\r\nx", "\r\n"},
      {"0x1A ends the text", "ab\x1A" "cd\n", "ab"},
      {"0x1A right after a CR", "ab\r\x1A\n", "ab\r"},
      {"empty file", "", ""},
      {"empty first line", "\n2024-1-4-12:34:56", "\n"},
      {"31 characters at most", string(40, 'a'), string(31, 'a')},
      {"the LF of a CR LF is the 31st character", string(30, 'a') + "\r\nb",
       string(30, 'a') + "\n"},
      {"a 32nd character LF is not read", string(31, 'a') + "\n", string(31, 'a')},
      {"zero bytes are kept", string("a\0b\nc", 5), string("a\0b\n", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FirstLineOf(c.bytes), c.line);
  }
}

// From the file's bytes to the target, as the start-up read does it.
TEST(TargetTextRead, FileBytesToTarget) {
  const Moment kNone = {-1, -1, -1, -1, -1, -1};
  const Moment kTarget = {2024, 1, 4, 12, 34, 56};
  struct Case {
    const char* name;
    string bytes;
    Moment fields;  // kNone: Invalid
  };
  const Case cases[] = {
      {"as written", "2024-1-4-12:34:56", kTarget},
      {"with LF", "2024-1-4-12:34:56\n", kTarget},
      {"with CR LF", "2024-1-4-12:34:56\r\n", kTarget},
      {"leading zeros", "2024-01-04-12:34:56", kTarget},
      {"hexadecimal year", "0x7E8-1-4-12:34:56", kTarget},
      {"spaces before numbers", "2024- 1- 4- 12: 34: 56", kTarget},
      {"more text after", "2024-1-4-12:34:56 and more text", kTarget},
      {"16-bit year", "67536-1-1-0:0:0", {2000, 1, 1, 0, 0, 0}},
      {"09 seconds", "2024-1-4-12:34:09", {2024, 1, 4, 12, 34, 0}},
      {"empty", "", kNone},
      {"08 day", "2024-01-08-12:34:56", kNone},
      {"space before separator", "2024 -1-4-12:34:56", kNone},
      {"second 567", "2024-1-4-12:34:567", kNone},
      {"year 99", "99-12-31-23:59:59", kNone},
      {"month 13", "2024-13-1-0:0:0", kNone},
      {"30 February", "2024-2-30-0:0:0", kNone},
      {"empty first line", "\n2024-1-4-12:34:56", kNone},
      {"CR LF first", "\r\n2024-1-4-12:34:56", kNone},
      {"31 spaces first", string(31, ' ') + "2024-1-4-12:34:56", kNone},
      {"30 spaces leave one digit", string(30, ' ') + "2024-1-4-12:34:56", kNone},
      {"byte-order mark", "\xEF\xBB\xBF" "2024-1-4-12:34:56", kNone},
      {"UTF-16", string("\xFF\xFE" "2\0" "0\0" "2\0" "4\0", 10), kNone},
      {"Invalid as written", "-1--1--1--1:-1:-1", kNone},
      {"0x1A inside", "2024-1-4\x1A-12:34:56", kNone},
      {"0x1A after", "2024-1-4-12:34:56\x1A" "junk", kTarget},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TargetTime t = TargetFromText(FirstLineOf(c.bytes));
    if (c.fields == kNone) {
      EXPECT_EQ(t.status, DateStatus::Invalid);
      EXPECT_EQ(t.date, 0.0);
    } else {
      EXPECT_EQ(t.status, DateStatus::Valid);
      EXPECT_EQ(FieldsOf(t), c.fields);
    }
  }
}

TEST(TargetTextWrite, ExactBytes) {
  struct Case {
    TargetTime target;
    string bytes;
  };
  const Case cases[] = {
      {ValidAt({2024, 1, 4, 12, 34, 56}), "2024-1-4-12:34:56"},
      {ValidAt({2025, 12, 31, 0, 0, 5}), "2025-12-31-0:0:5"},
      {ValidAt({100, 1, 1, 0, 0, 0}), "100-1-1-0:0:0"},
      {ValidAt({9999, 12, 31, 23, 59, 59}), "9999-12-31-23:59:59"},
      {ValidAt({2025, 1, 1, 0, 0, 0}), "2025-1-1-0:0:0"},
      {FromParts(2024, 2, 30, 0, 0, 0), "-1--1--1--1:-1:-1"},
      {RawDate(45292.5, DateStatus::Invalid), "-1--1--1--1:-1:-1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TargetText(c.target), c.bytes);
  }
}

// Whatever valid moment is written reads back as the same stored value.
TEST(TargetTextWrite, RandomMomentsReadBack) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> year(100, 9999), month(1, 12), day(1, 28),
      hour(0, 23), minute(0, 59);
  for (int i = 0; i < 100000; ++i) {
    const TargetTime t = ValidAt(
        {year(random), month(random), day(random), hour(random), minute(random),
         minute(random)});
    const string text = TargetText(t);
    ASSERT_LE(text.size(), 19u);
    const TargetTime back = TargetFromText(FirstLineOf(text));
    ASSERT_EQ(back.status, DateStatus::Valid) << text;
    ASSERT_EQ(back.date, t.date) << text;
  }
}

}  // namespace
