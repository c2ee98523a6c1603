/*
 * Decodes an extended dialog template from raw bytes for tests to inspect. ProgramDialogTemplate
 * finds the resource and hands its bytes to ReadDialogTemplate, which takes the fields through one
 * forward-moving TemplateReader, so the order of the reads is the layout itself. A read past the
 * end yields zero and sets a lasting failure flag, which is tested before each item and once at
 * the end.
 */
#include "tests/win/dialog_template.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>

namespace win_test {

namespace {

class TemplateReader {
 public:
  TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}

  template <typename T>
  T Read() {
    T value{};
    if (at_ + sizeof(T) > size_) {
      ok_ = false;
      return value;
    }
    memcpy(&value, data_ + at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  std::wstring String() {
    std::wstring s;
    // A failed read returns 0, so a string cut off by the end of the data stops the loop as its
    // terminator would.
    for (wchar_t c; ok_ && (c = Read<wchar_t>()) != 0;) s += c;
    return s;
  }
  // A string, or 0xFFFF and an ordinal (predefined classes get their names).
  std::wstring StringOrOrdinal() {
    // Only peeks: without the 0xFFFF mark the position stays put and String reads from the same
    // place.
    if (at_ + 2 <= size_ && data_[at_] == 0xFF && data_[at_ + 1] == 0xFF) {
      Read<WORD>();
      switch (const WORD ordinal = Read<WORD>()) {
        case 0x80:
          return L"button";
        case 0x81:
          return L"edit";
        case 0x82:
          return L"static";
        default:
          return L"#" + std::to_wstring(ordinal);
      }
    }
    std::wstring s = String();
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
  }
  // Rounds up to a multiple of 4 counted from the start of the template: 30 becomes 32, and 32
  // stays.
  void AlignToDword() { at_ = (at_ + 3) & ~size_t{3}; }
  bool ok() const { return ok_; }

 private:
  const BYTE* data_;
  size_t size_;
  size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

DialogTemplate ReadDialogTemplate(const BYTE* data, size_t size) {
  TemplateReader r(data, size);
  DialogTemplate d;
  d.version = r.Read<WORD>();
  d.signature = r.Read<WORD>();
  r.Read<DWORD>();  // help id
  d.exStyle = r.Read<DWORD>();
  d.style = r.Read<DWORD>();
  const WORD count = r.Read<WORD>();
  d.x = r.Read<short>();
  d.y = r.Read<short>();
  d.cx = r.Read<short>();
  d.cy = r.Read<short>();
  d.menu = r.StringOrOrdinal();
  d.className = r.StringOrOrdinal();
  d.caption = r.String();
  // The font fields are stored only with this style; reading them without it would consume the
  // first item's bytes.
  if (d.style & DS_SETFONT) {
    d.pointSize = r.Read<WORD>();
    d.weight = r.Read<WORD>();
    d.italic = r.Read<BYTE>();
    d.charSet = r.Read<BYTE>();
    d.typeface = r.String();
  }
  for (WORD i = 0; i < count && r.ok(); ++i) {
    r.AlignToDword();
    ItemTemplate item;
    r.Read<DWORD>();  // help id
    item.exStyle = r.Read<DWORD>();
    item.style = r.Read<DWORD>();
    item.x = r.Read<short>();
    item.y = r.Read<short>();
    item.cx = r.Read<short>();
    item.cy = r.Read<short>();
    item.id = r.Read<DWORD>();
    item.className = r.StringOrOrdinal();
    item.text = r.StringOrOrdinal();
    const WORD extra = r.Read<WORD>();
    // Creation data is skipped, not kept, so that the next item starts in the right place.
    for (WORD b = 0; b < extra; ++b) r.Read<BYTE>();
    d.items.push_back(item);
  }
  EXPECT_TRUE(r.ok()) << "template ends early";
  return d;
}

DialogTemplate ProgramDialogTemplate(WORD id) {
  // A null module means the running executable, so the template must be linked into the test
  // program.
  const HRSRC found =
      FindResourceExW(nullptr, RT_DIALOG, MAKEINTRESOURCEW(id),
                      MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED));
  EXPECT_NE(found, nullptr) << "no template " << id << " in language 2052";
  if (found == nullptr) return DialogTemplate();
  const auto* data =
      static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  return ReadDialogTemplate(data, SizeofResource(nullptr, found));
}

}  // namespace win_test
