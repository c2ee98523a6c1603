// The text of T.dat: the first line as the C library's text-mode reading
// gives it, the "%i-%i-%i-%i:%i:%i" scan of that line, and the bytes the
// writer produces. Pure: the file layer hands in bytes and takes bytes out.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "time/target_time.h"

// At most this many characters of the first line are read.
constexpr size_t kFirstLineLimit = 31;
// Raw bytes from the start of the file that always suffice to form the
// first line: each character takes at least one byte, and a carriage return
// needs one byte of look-ahead.
constexpr size_t kFirstLineBytes = 2 * kFirstLineLimit + 2;

// The first line of `bytes` as text-mode fgets(buffer, 32, file) reads it:
// characters up to and including the first line feed, at most 31, fewer
// when the bytes end first. A carriage return right before a line feed is
// dropped (other carriage returns stay) and a byte 0x1A ends the text as
// the end of the file would. Zero bytes are kept; the scanner stops there.
std::string FirstLineOf(std::string_view bytes);

struct ScannedNumbers {
  // How many numbers were read before the first misfit, 0 to 6.
  int count = 0;
  // Year, month, day, hour, minute, second; only the first `count` are set.
  std::array<int32_t, 6> values{};
  // Some number read lies outside the signed 32-bit range and was reduced
  // to its low 32 bits (see ScanTargetText). The C library leaves the value
  // of such a number to each implementation.
  bool outOfRange = false;
};

// Scans `text` as sscanf(text, "%i-%i-%i-%i:%i:%i") does:
// - white space (space, \t, \n, \v, \f, \r) is skipped before each number
//   and nowhere else;
// - a number is an optional '+' or '-', then "0x"/"0X" and hexadecimal
//   digits, or a leading 0 and octal digits, or decimal digits, ending at
//   the first character that cannot continue it. "0x" with no hexadecimal
//   digit after it is no number: the scan stops there, as it does in the
//   Windows C runtime's sscanf (msvcrt.dll and ucrtbase.dll alike; glibc
//   reads such a "0x" as 0 instead);
// - each separator must follow its number at once;
// - the scan stops at the first character that does not fit (a zero byte
//   included) and looks at nothing after the sixth number.
// A number outside the signed 32-bit range reads as its low 32 bits, with
// the sign applied modulo 2^32, however many digits it has: 4294967295 and
// 0xFFFFFFFF read as -1, 4294969392 as 2096, -4294967295 as 1. That is what
// the Microsoft C runtime's and glibc's scanf store for such numbers (glibc
// up to 64 bits; Wine's msvcrt saturates instead), and FromParts keeps only
// the low 16 bits of each number afterwards anyway.
ScannedNumbers ScanTargetText(std::string_view text);

// The target a first line names: FromParts of the six numbers, or Invalid
// (holding the date a rejected FromParts result holds) when fewer than six
// were read.
TargetTime TargetFromText(std::string_view firstLine);

// The bytes the writer puts in the file: "%i-%i-%i-%i:%i:%i" of the six
// getters, no line ending. An Invalid value gives -1--1--1--1:-1:-1.
std::string TargetText(const TargetTime& t);
