// The "%i-%i-%i-%i:%i:%i" scanner of the target text against the sscanf of
// the Windows C runtime the program runs on: msvcrt.dll's, and ucrtbase.dll's
// (which has no sscanf of its own to export; its sscanf is the inline
// wrapper of __stdio_common_vsscanf). Both are taken from the DLLs with
// GetProcAddress: MinGW's own sscanf is a replacement, not the runtime's.
// The table of scanner cases and a differential run of random texts are
// compared; numbers outside the signed 32-bit range are left out under Wine,
// whose runtimes saturate them (scanf_saturates; the scanner keeps the low
// 32 bits as Microsoft's do).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdint>
#include <random>
#include <string>

#include "tests/unit/scan_cases.h"
#include "tests/win/wine_deviations.h"
#include "time/target_text.h"

namespace {

using std::string;

constexpr char kFormat[] = "%i-%i-%i-%i:%i:%i";

struct Scan {
  int count;
  int values[6];
  bool operator==(const Scan& o) const {
    if (count != o.count) return false;
    for (int i = 0; i < count; ++i) {
      if (values[i] != o.values[i]) return false;
    }
    return true;
  }
};

std::ostream& operator<<(std::ostream& out, const Scan& s) {
  out << s.count << " numbers:";
  for (int i = 0; i < s.count; ++i) out << " " << s.values[i];
  return out;
}

using MsvcrtSscanf = int(__cdecl*)(const char*, const char*, ...);
using UcrtVsscanf = int(__cdecl*)(unsigned long long options,
                                  const char* buffer, size_t length,
                                  const char* format, void* locale,
                                  va_list args);

class Runtimes {
 public:
  Runtimes() {
    msvcrt_ = LoadLibraryW(L"msvcrt.dll");
    ucrt_ = LoadLibraryW(L"ucrtbase.dll");
    if (msvcrt_ != nullptr) {
      msvcrtSscanf_ = reinterpret_cast<MsvcrtSscanf>(
          reinterpret_cast<void*>(GetProcAddress(msvcrt_, "sscanf")));
    }
    if (ucrt_ != nullptr) {
      ucrtVsscanf_ = reinterpret_cast<UcrtVsscanf>(reinterpret_cast<void*>(
          GetProcAddress(ucrt_, "__stdio_common_vsscanf")));
    }
  }
  ~Runtimes() {
    if (msvcrt_ != nullptr) FreeLibrary(msvcrt_);
    if (ucrt_ != nullptr) FreeLibrary(ucrt_);
  }
  bool loaded() const {
    return msvcrtSscanf_ != nullptr && ucrtVsscanf_ != nullptr;
  }

  Scan Msvcrt(const string& text) const {
    Scan s = {};
    s.count =
        msvcrtSscanf_(text.c_str(), kFormat, &s.values[0], &s.values[1],
                      &s.values[2], &s.values[3], &s.values[4], &s.values[5]);
    if (s.count < 0) s.count = 0;  // EOF before the first number
    return s;
  }

  Scan Ucrt(const string& text) const {
    Scan s = {};
    s.count = CallUcrt(text.c_str(), &s.values[0], &s.values[1], &s.values[2],
                       &s.values[3], &s.values[4], &s.values[5]);
    if (s.count < 0) s.count = 0;
    return s;
  }

 private:
  // What ucrtbase's inline sscanf does: the whole C string, default
  // options, the current locale.
  int CallUcrt(const char* text, ...) const {
    va_list args;
    va_start(args, text);
    const int n =
        ucrtVsscanf_(0, text, static_cast<size_t>(-1), kFormat, nullptr, args);
    va_end(args);
    return n;
  }

  HMODULE msvcrt_ = nullptr;
  HMODULE ucrt_ = nullptr;
  MsvcrtSscanf msvcrtSscanf_ = nullptr;
  UcrtVsscanf ucrtVsscanf_ = nullptr;
};

Scan Ours(const string& text) {
  const ScannedNumbers n = ScanTargetText(text);
  Scan s = {};
  s.count = n.count;
  for (int i = 0; i < n.count; ++i) s.values[i] = n.values[i];
  return s;
}

TEST(ScanAgainstTheWindowsRuntime, TableOfCases) {
  const Runtimes runtimes;
  ASSERT_TRUE(runtimes.loaded());
  for (const ScanCase& c : kScanCases) {
    if (c.outOfRange && win_test::UnderWine()) {
      win_test::kScanfSaturates.Use();
      continue;
    }
    SCOPED_TRACE(c.name);
    // The runtime sees the C string: the text up to its first zero.
    const string text = c.text.c_str();
    EXPECT_EQ(Ours(text), runtimes.Msvcrt(text)) << "msvcrt.dll";
    EXPECT_EQ(Ours(text), runtimes.Ucrt(text)) << "ucrtbase.dll";
  }
}

// Random texts built from what the format and "%i" care about: digits of
// every base, signs, "0x" prefixes with and without digits, the two
// separators, white space and other characters.
string RandomText(std::mt19937& random) {
  static const char* const kPieces[] = {
      "0",  "1", "7",  "8",  "9",  "2024", "12", "56", "017", "08", "0x",
      "0X", "x", "a",  "F",  "g",  "7E8",  "-",  "-",  "-",   ":",  ":",
      "+",  " ", "\t", "\n", "\r", "\v",   "\f", ".",  "Z",   "00", "0x1"};
  std::uniform_int_distribution<size_t> piece(0, std::size(kPieces) - 1);
  std::uniform_int_distribution<int> length(0, 14);
  string text;
  for (int n = length(random); n > 0; --n) text += kPieces[piece(random)];
  return text;
}

TEST(ScanAgainstTheWindowsRuntime, DifferentialRun) {
  const Runtimes runtimes;
  ASSERT_TRUE(runtimes.loaded());
  std::mt19937 random(20241231);
  int compared = 0;
  int runtimesDisagree = 0;
  int mismatches = 0;
  for (int i = 0; i < 200000; ++i) {
    const string text = RandomText(random);
    if (ScanTargetText(text).outOfRange && win_test::UnderWine()) {
      win_test::kScanfSaturates.Use();
      continue;
    }
    const Scan msvcrt = runtimes.Msvcrt(text);
    const Scan ucrt = runtimes.Ucrt(text);
    if (!(msvcrt == ucrt)) {
      // Followed only where the runtimes are consistent.
      ++runtimesDisagree;
      continue;
    }
    ++compared;
    const Scan ours = Ours(text);
    if (!(ours == msvcrt) && ++mismatches <= 10) {
      ADD_FAILURE() << "\"" << text << "\": scanner " << ours << ", runtime "
                    << msvcrt;
    }
  }
  std::printf("compared %d texts; the two runtimes disagreed on %d\n", compared,
              runtimesDisagree);
  EXPECT_EQ(mismatches, 0);
  EXPECT_GT(compared, 100000);
}

}  // namespace
