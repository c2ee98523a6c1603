// What this test program's calls of one imported function reach, replaced
// while a patch lives: the code under test is linked into the program, so
// its calls go through the program's own import table, and a test can make
// a system call fail that no condition of the machine makes fail (a hook
// the system refuses, for one).
#pragma once

namespace win_test {

class ImportPatch {
 public:
  // Points the program's import of `function` from `dll` (case ignored) at
  // `replacement`. The import must be there: the test fails otherwise, and
  // the patch does nothing.
  ImportPatch(const char* dll, const char* function, void* replacement);
  ~ImportPatch();
  ImportPatch(const ImportPatch&) = delete;
  ImportPatch& operator=(const ImportPatch&) = delete;

  // What the import reached before: the system's function.
  void* original() const { return original_; }

 private:
  void** slot_ = nullptr;
  void* original_ = nullptr;
};

}  // namespace win_test
