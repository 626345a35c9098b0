// Keeping a connection's password out of what libpq says about the connection.
#include "platform/db/conninfo_redact.h"

#include <libpq-fe.h>

#include <utility>
#include <vector>

namespace kalvo::db {

namespace {

constexpr const char* kHidden = "********";

using Span = std::pair<size_t, size_t>;  // [begin, end) of a password in the connection string

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences decoded; a malformed one is kept as written.
std::string percentDecoded(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && hexValue(s[i + 1]) >= 0 && hexValue(s[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The passwords of a URI: the user information's after its first ':' and every "password"
// parameter of the query. A password runs to the last '@' before the host's end, so that one
// holding a raw '@' is covered whole.
std::vector<Span> uriPasswords(const std::string& s) {
  std::vector<Span> spans;
  const size_t start = s.find("://") + 3;
  const size_t hostEnd = s.find_first_of("/?", start);
  const size_t at = s.rfind('@', hostEnd == std::string::npos ? std::string::npos : hostEnd);
  if (at != std::string::npos && at >= start) {
    const size_t colon = s.find(':', start);
    if (colon < at) spans.emplace_back(colon + 1, at);
  }
  const size_t query = s.find('?', start);
  for (size_t p = query; p != std::string::npos && p < s.size(); p = s.find('&', p + 1)) {
    const size_t key = p + 1;
    if (s.compare(key, 9, "password=") == 0) {
      const size_t end = s.find('&', key);
      spans.emplace_back(key + 9, end == std::string::npos ? s.size() : end);
    }
  }
  return spans;
}

// The passwords of a key/value string: the value after each "password =", quoted or up to the
// next blank; what follows it up to the next "key=" counts too (a password with a blank that was
// not quoted, which libpq would quote back as a keyword).
std::vector<Span> keyValuePasswords(const std::string& s) {
  std::vector<Span> spans;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t keyStart = i;
    while (i < s.size() && s[i] != '=' && s[i] != ' ') ++i;
    const std::string key = s.substr(keyStart, i - keyStart);
    while (i < s.size() && s[i] == ' ') ++i;
    if (i >= s.size() || s[i] != '=') {
      if (i == keyStart) ++i;
      continue;
    }
    ++i;
    while (i < s.size() && s[i] == ' ') ++i;
    const size_t valueStart = i;
    if (i < s.size() && s[i] == '\'') {
      for (++i; i < s.size() && s[i] != '\''; i += s[i] == '\\' ? 2 : 1) {
      }
      i = i < s.size() ? i + 1 : s.size();
    } else {
      while (i < s.size() && s[i] != ' ') ++i;
    }
    if (key != "password") continue;
    size_t end = i;
    // Words without '=' after the value belong to it.
    for (size_t j = i;;) {
      while (j < s.size() && s[j] == ' ') ++j;
      const size_t word = j;
      while (j < s.size() && s[j] != ' ' && s[j] != '=') ++j;
      size_t k = j;
      while (k < s.size() && s[k] == ' ') ++k;
      if (word == j || (k < s.size() && s[k] == '=')) break;
      end = j;
    }
    spans.emplace_back(valueStart, end);
    i = end;
  }
  return spans;
}

void replaceAll(std::string& text, const std::string& secret) {
  if (secret.empty()) return;
  for (size_t p = text.find(secret); p != std::string::npos;
       p = text.find(secret, p + std::char_traits<char>::length(kHidden))) {
    text.replace(p, secret.size(), kHidden);
  }
}

// Whether `piece` stands somewhere in `conninfo` clear of every password span, and whether it
// stands somewhere over one.
bool standsClear(const std::string& conninfo, const std::vector<Span>& spans,
                 const std::string& piece, bool& overPassword) {
  bool clearSomewhere = false;
  overPassword = false;
  for (size_t p = conninfo.find(piece); p != std::string::npos; p = conninfo.find(piece, p + 1)) {
    bool clear = true;
    for (const Span& s : spans) clear = clear && (p + piece.size() <= s.first || p >= s.second);
    clearSomewhere = clearSomewhere || clear;
    overPassword = overPassword || !clear;
  }
  return clearSomewhere;
}

bool isUri(const std::string& conninfo) {
  return conninfo.rfind("postgresql://", 0) == 0 || conninfo.rfind("postgres://", 0) == 0;
}

std::vector<Span> passwordSpans(const std::string& conninfo) {
  return isUri(conninfo) ? uriPasswords(conninfo) : keyValuePasswords(conninfo);
}

}  // namespace

std::string redactConnectionMessage(const std::string& conninfo, const std::string& message) {
  const std::vector<Span> spans = passwordSpans(conninfo);
  std::string out = message;
  for (const Span& s : spans) {
    const std::string written = conninfo.substr(s.first, s.second - s.first);
    std::string unquoted = written;
    if (unquoted.size() >= 2 && unquoted.front() == '\'' && unquoted.back() == '\'') {
      unquoted = unquoted.substr(1, unquoted.size() - 2);
    }
    // The longest first, so that a shorter form never leaves the rest of a longer one.
    for (const std::string& form : {written, unquoted, percentDecoded(unquoted)}) {
      replaceAll(out, form);
    }
  }
  char* parseError = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &parseError);
  PQconninfoFree(options);
  const bool unreadable = parseError != nullptr;
  PQfreemem(parseError);
  // The message quotes pieces of the string ("..."): a piece that stands over a password (libpq
  // split the string elsewhere than it was meant) is dropped, and when libpq could not read the
  // string at all, so is every piece that does not stand clear of the passwords.
  std::string kept;
  size_t p = 0;
  for (size_t open = out.find('"'); open != std::string::npos; open = out.find('"', p)) {
    const size_t close = out.find('"', open + 1);
    if (close == std::string::npos) break;
    const std::string piece = out.substr(open + 1, close - open - 1);
    bool overPassword = false;
    const bool clear = standsClear(conninfo, spans, piece, overPassword);
    const bool drop = piece != kHidden && (unreadable ? !clear : overPassword && !clear);
    kept += out.substr(p, open - p) + (drop ? std::string("\"...\"") : '"' + piece + '"');
    p = close + 1;
  }
  return kept + out.substr(p);
}

std::string redactedConninfo(const std::string& conninfo) {
  std::string out = conninfo;
  const std::vector<Span> spans = passwordSpans(conninfo);
  for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
    out.replace(it->first, it->second - it->first, kHidden);
  }
  return out;
}

}  // namespace kalvo::db
