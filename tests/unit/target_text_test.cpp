// The text of T.dat: the first-line reader, the "%i-%i-%i-%i:%i:%i"
// scanner and the writer's bytes. The same table of scanner cases runs on
// the host and on Windows; on the host each case whose numbers fit in 32
// bits is also checked against glibc's sscanf.

#include "time/target_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "tests/unit/scan_cases.h"
#include "tests/unit/time_test_support.h"

namespace {

using std::string;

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

#ifndef _WIN32
// glibc's sscanf agrees on every case whose numbers fit in a signed 32-bit
// int (the C library leaves any other to the implementation), "0x" with no
// digit after it aside. The text is handed over as the C string it is in
// memory, up to its first zero. The Windows C runtime is compared in
// tests/win/scan_runtime_test.cpp; MinGW's sscanf is its own, not the
// runtime's.
TEST(TargetTextScan, GlibcSscanfAgrees) {
  for (const ScanCase& c : kScanCases) {
    if (c.outOfRange || c.glibcDiffers) continue;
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
#endif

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
      {"0x1A ends the text",
       "ab\x1A"
       "cd\n",
       "ab"},
      {"0x1A right after a CR", "ab\r\x1A\n", "ab\r"},
      {"empty file", "", ""},
      {"empty first line", "\n2024-1-4-12:34:56", "\n"},
      {"31 characters at most", string(40, 'a'), string(31, 'a')},
      {"the LF of a CR LF is the 31st character", string(30, 'a') + "\r\nb",
       string(30, 'a') + "\n"},
      {"a 32nd character LF is not read", string(31, 'a') + "\n",
       string(31, 'a')},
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
      {"30 spaces leave one digit", string(30, ' ') + "2024-1-4-12:34:56",
       kNone},
      {"byte-order mark",
       "\xEF\xBB\xBF"
       "2024-1-4-12:34:56",
       kNone},
      {"UTF-16",
       string("\xFF\xFE"
              "2\0"
              "0\0"
              "2\0"
              "4\0",
              10),
       kNone},
      {"Invalid as written", "-1--1--1--1:-1:-1", kNone},
      {"0x1A inside", "2024-1-4\x1A-12:34:56", kNone},
      {"0x1A after",
       "2024-1-4-12:34:56\x1A"
       "junk",
       kTarget},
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
    const TargetTime t =
        ValidAt({year(random), month(random), day(random), hour(random),
                 minute(random), minute(random)});
    const string text = TargetText(t);
    ASSERT_LE(text.size(), 19u);
    const TargetTime back = TargetFromText(FirstLineOf(text));
    ASSERT_EQ(back.status, DateStatus::Valid) << text;
    ASSERT_EQ(back.date, t.date) << text;
  }
}

}  // namespace
