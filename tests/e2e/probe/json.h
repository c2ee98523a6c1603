// Just enough JSON for the probe's answers: objects built field by field,
// arrays of already formatted values, strings from UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace probe {

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& utf8);

// A quoted, escaped JSON string.
std::string JsonString(const std::wstring& text);
std::string JsonArray(const std::vector<std::string>& items);

class JsonObject {
 public:
  JsonObject& Int(const char* key, int64_t value);
  JsonObject& Bool(const char* key, bool value);
  JsonObject& Str(const char* key, const std::wstring& value);
  JsonObject& Null(const char* key);
  // `json` must already be a complete JSON value.
  JsonObject& Raw(const char* key, const std::string& json);

  std::string str() const { return "{" + body_ + "}"; }

 private:
  void Key(const char* key);
  std::string body_;
};

}  // namespace probe
