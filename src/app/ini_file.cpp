// IniFile: a small reader of settings files, and the editing of one entry.
#include "app/ini_file.h"

#include <fstream>
#include <sstream>
#include <vector>

namespace kalvo::app {

namespace {

// Upper-cases ASCII letters only. Any other byte is kept as it is, so names with other characters
// match only byte for byte.
std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Returns a view into `s`, so the caller must keep `s` alive. A line of blanks only gives the
// empty view.
std::string_view trim(std::string_view s) {
  const char* blanks = " \t\r\n";
  const size_t b = s.find_first_not_of(blanks);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(blanks);
  return s.substr(b, e - b + 1);
}

// Parse splits on '\n', so neither part can contain one, and keys from different sections never
// collide. For example, section " main " and key "Path" give "MAIN\nPATH".
std::string keyOf(std::string_view section, std::string_view key) {
  return upper(trim(section)) + '\n' + upper(trim(key));
}

}  // namespace

// Binary mode keeps each CR, and parse's trim removes it. A file that cannot be opened leaves
// loaded_ false.
IniFile IniFile::load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return IniFile();
  std::ostringstream text;
  text << in.rdbuf();
  IniFile ini = parse(text.str());
  ini.loaded_ = true;
  return ini;
}

IniFile IniFile::parse(std::string_view text) {
  IniFile ini;
  std::string section;
  size_t pos = 0;
  // The `<=` also reads a last line that has no line end. A trailing '\n' just yields one empty
  // line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = trim(text.substr(pos, end - pos));
    pos = end + 1;
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      // A header with no ']' takes the rest of the line as its name, so "[Main" names "Main". The
      // name is kept untrimmed because keyOf trims it.
      section = std::string(
          line.substr(1, close == std::string_view::npos ? line.size() - 1 : close - 1));
      continue;
    }
    const size_t eq = line.find('=');
    // Lines without '=' are ignored. Entries before any header fall under the section "".
    if (eq == std::string_view::npos) continue;
    // The first entry of a key wins, as the settings reader of the platform does.
    ini.values_.emplace(keyOf(section, line.substr(0, eq)), std::string(trim(line.substr(eq + 1))));
  }
  return ini;
}

std::string IniFile::value(std::string_view section, std::string_view key) const {
  auto it = values_.find(keyOf(section, key));
  return it == values_.end() ? std::string() : it->second;
}

bool IniFile::has(std::string_view section, std::string_view key) const {
  return values_.count(keyOf(section, key)) != 0;
}

std::string withIniValue(std::string_view text, std::string_view section, std::string_view key,
                         std::string_view value) {
  // The first CR LF anywhere in the text decides, so a file with mixed line ends is written back
  // with CR LF throughout.
  const std::string eol = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string> lines;
  // Unlike parse, this loop does not produce an empty last line after a final line end. Because
  // the output adds `eol` after every line, the result always ends with one. Empty text gives no
  // lines.
  for (size_t pos = 0; pos < text.size();) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    pos = end + 1;
  }
  const std::string wantedSection = upper(trim(section));
  const std::string wantedKey = upper(trim(key));
  // The new entry uses `key` and `value` exactly as passed, without trimming or upper-casing.
  const std::string entry = std::string(key) + "=" + std::string(value);
  bool inSection = false, inFirst = false, replaced = false;
  size_t insertAt = std::string::npos;  // after the last line with content of the first section
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = trim(lines[i]);
    if (!line.empty() && line.front() == '[') {
      const size_t close = line.find(']');
      const size_t length = close == std::string_view::npos ? line.size() - 1 : close - 1;
      inSection = upper(trim(line.substr(1, length))) == wantedSection;
      // Only the first matching section gets the insert point. Later sections with the same name
      // still have their entries replaced.
      inFirst = inSection && insertAt == std::string::npos;
      if (inFirst) insertAt = i + 1;
      continue;
    }
    if (!inSection || line.empty()) continue;
    // Comment lines count as content here. The insert therefore lands before any blank lines that
    // end the section: in "[A]", "x=1", "", "[B]", the entry goes in at index 2.
    if (inFirst) insertAt = i + 1;
    const size_t eq = line.find('=');
    // A line starting with ';' is never replaced, even if it reads "KEY=...".
    if (line.front() != ';' && eq != std::string_view::npos &&
        upper(trim(line.substr(0, eq))) == wantedKey) {
      lines[i] = entry;
      replaced = true;
    }
  }
  if (!replaced) {
    if (insertAt == std::string::npos) {
      // A blank line separates the new section from the rest, unless the text is empty or already
      // ends with a blank line.
      if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
      lines.push_back("[" + std::string(section) + "]");
      lines.push_back(entry);
    } else {
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
    }
  }
  std::string out;
  for (const std::string& line : lines) out += line + eol;
  return out;
}

}  // namespace kalvo::app
