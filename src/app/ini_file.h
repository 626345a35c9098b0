// IniFile: a small reader of settings files ("[SECTION]" headers and "KEY=value" lines).
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace kalvo::app {

// The keys of a settings file. Section and key names match without regard to letter case;
// values are kept as written (only the line end and blanks around the "=" are removed). A
// missing file, section or key reads as the empty text, as the program's settings always have.
class IniFile {
 public:
  IniFile() = default;
  // Reads `path`; a file that does not exist or cannot be read gives an empty settings set.
  static IniFile load(const std::string& path);
  // Parses settings text (lines separated by LF or CR LF).
  static IniFile parse(std::string_view text);

  // The value of KEY in [SECTION], or "" when either is missing.
  std::string value(std::string_view section, std::string_view key) const;
  bool has(std::string_view section, std::string_view key) const;
  // Whether a file was read by load().
  bool loaded() const { return loaded_; }

 private:
  std::map<std::string, std::string> values_;  // "SECTION\nKEY" upper case -> value
  bool loaded_ = false;
};

// `text` (the lines of a settings file) with KEY of [SECTION] set to `value`, for the tools that
// write settings (the program only reads them): every entry of the key in the section is
// replaced, or one is added at the end of the first such section (the section is added at the
// end when missing). Sections and keys match as IniFile matches them; comments and the file's
// line ends (CR LF or LF) are kept.
std::string withIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value);

}  // namespace kalvo::app
