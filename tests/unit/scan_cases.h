// The cases of the "%i-%i-%i-%i:%i:%i" scanner, shared by its unit test and
// by the comparison with the Windows C runtime's own sscanf.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Pairs scanner inputs with the numbers they must yield, so that different test programs judge the
// same texts by one table. A runner scans the text, compares the count, then compares that many
// values; a test of the scanner itself also compares the out-of-range flag. The two flags steer
// the glibc comparison in target_text_test.cpp as well, which skips a row when either is set. A
// new row must set them correctly, or the host compares a case on which the C library may differ.
struct ScanCase {
  const char* name;
  // A std::string rather than a pointer, because some rows contain zero bytes and pass their
  // length explicitly. Built from a plain literal, such a text would be cut at its first zero.
  std::string text;
  // Numbers read before the scan stops. "2024-01-08-12:34:56" gives 3: the leading zero makes 08
  // octal, so it reads as 0 and leaves an 8 where '-' is wanted.
  int count;
  std::array<int32_t, 6> values;  // the first `count` are checked
  // True when a number that was read does not fit a signed 32-bit int, even if its low 32 bits
  // look ordinary: 4294969392 is 2^32 + 2096, so 2096 is expected together with true.
  bool outOfRange;
  // glibc reads a "0x" with no hexadecimal digit after it as 0 and goes
  // on after the 'x'; the Windows C runtime stops there, as the scanner
  // does.
  bool glibcDiffers = false;
};

// Literals are split after "\xBF" and "\xA0" because a hexadecimal escape would take the following
// digits as its own.
inline const ScanCase kScanCases[] = {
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
    {"0x without a digit is no number", "0xg", 0, {}, false, true},
    {"0x without a digit, then the separator", "0x-1-4-12:34:56", 0, {}, false, true},
    {"0x at the end", "2024-0x", 1, {2024}, false, true},
    {"0x as the seconds", "2024-1-4-12:34:0x", 5, {2024, 1, 4, 12, 34}, false, true},
    {"signed 0x without a digit", "-0X:", 0, {}, false, true},
    {"0x0 is a number", "0x0-0x00-00x1", 3, {0, 0, 0}, false},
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
    {"UTF-16 with byte-order mark", std::string("\xFF\xFE" "2\0" "0\0", 6), 0, {}, false},
    {"UTF-16 without a mark stops at the first zero", std::string("2\0" "0\0", 4), 1, {2}, false},
    {"zero byte ends the text", std::string("2024-1\0-4-12:34:56", 18), 2, {2024, 1}, false},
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

