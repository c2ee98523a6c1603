// The window's settings file: its rectangle, text colour and font as one
// 112-byte record next to the program. Read once at start-up (and again
// while another program held it then), created on the first run, and
// overwritten in place (never created) by every save. Reading shares
// everything with other programs; a save lets them go on reading, and a
// short hold of theirs is waited out (win/shared_file.h).
#pragma once

#include <optional>
#include <string>

#include "display/settings_record.h"

class WindowSettingsFile {
 public:
  explicit WindowSettingsFile(std::wstring path) : path_(std::move(path)) {}

  struct Loaded {
    // The record in the file's first 112 bytes; none when the file cannot
    // be read or is shorter.
    std::optional<SettingsRecord> record;
    // The file does not exist (a first run).
    bool missing = false;
    // The file is there but could not be read: held by another program
    // past the bound, or refused. Its bytes are the user's all the same.
    bool unreadable = false;
  };
  // Waits out a short hold of another program, unless `waitOutHold` is
  // false (a look again, on a thread that must not pause).
  Loaded Load(bool waitOutHold = true) const;

  // Writes the record over the first 112 bytes of the existing file.
  // Throws win::FileError; never creates the file.
  void Save(const SettingsRecord& record) const;

  // Creates the file (replacing any) holding the record. Throws
  // win::FileError; a file created but not written whole is removed again,
  // so that it does not pass for a user's broken settings at the next start.
  void Create(const SettingsRecord& record) const;

 private:
  std::wstring path_;
};
