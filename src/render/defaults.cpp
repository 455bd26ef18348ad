#include "render/defaults.h"


#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "render/render.h"

namespace kelvara {

namespace {

const char env_name[] = "KELVARA_RENDER_OPTS";

// Splits text into words as a shell does: blanks between words, '...'
// taken as it stands, "..." and a backslash outside quotes escaping the
// next character. With comments, a word that begins with # ends the text.
// False for an unclosed quote.
bool split_words(const std::string &text, bool comments, std::vector<std::string> *words) {
  std::size_t k = 0, n = text.size();
  for (;;) {
    while (k < n && (text[k] == ' ' || text[k] == '\t')) k++;
    if (k == n || (comments && text[k] == '#')) return true;
    std::string word;
    while (k < n && text[k] != ' ' && text[k] != '\t') {
      char c = text[k++];
      if (c == '\\' && k < n) {
        word += text[k++];
      } else if (c == '\'' || c == '"') {
        std::size_t close = k;
        while (close < n && text[close] != c) {
          if (c == '"' && text[close] == '\\' && close + 1 < n) close++;
          close++;
        }
        if (close == n) return false;
        for (std::size_t j = k; j < close; j++) {
          if (c == '"' && text[j] == '\\' && std::strchr("\\\"$`", text[j + 1])) j++;
          word += text[j];
        }
        k = close + 1;
      } else {
        word += c;
      }
    }
    words->push_back(word);
  }
}

int usage_error(std::FILE *err, const std::string &where, const std::string &message) {
  std::fprintf(err, "kelvara-render: %s: %s\n", where.c_str(), message.c_str());
  return RENDER_USAGE;
}

// One source from a line's text; false (with a message) when it is bad.
bool add_source(const std::string &name, const std::string &text, bool comments,
                std::vector<t_default_source> *sources, std::FILE *err) {
  t_default_source s{name, {}};
  if (!split_words(text, comments, &s.words)) {
    usage_error(err, name, "a quote is not closed");
    return false;
  }
  for (const std::string &w : s.words)
    if (w == "--") {
      usage_error(err, name, "-- ends the options on the command line only");
      return false;
    }
  if (!s.words.empty()) sources->push_back(s);
  return true;
}

}  // namespace

std::string default_options_path() {
  const char *xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg && xdg[0] == '/') return std::string(xdg) + "/kelvara/render.conf";
  const char *home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/kelvara/render.conf";
  return "";
}

int read_default_sources(std::vector<t_default_source> *sources, std::FILE *err) {
  const std::string path = default_options_path();
  // A file that cannot be seen (missing, or in a folder that this user may
  // not search) gives nothing; one that is there but cannot be read is an
  // error.
  if (!path.empty() && look_at_path(path.c_str()).kind != t_path_kind::none) {
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f) {
      std::fprintf(err, "kelvara-render: %s: %s\n", path.c_str(), std::strerror(errno));
      return RENDER_IO;
    }
    if (f) {
      std::string line;
      int number = 0, c;
      bool ok = true, more = true;
      while (ok && more) {
        c = std::fgetc(f);
        if (c != EOF && c != '\n') {
          line += (char)c;
          continue;
        }
        more = c != EOF;
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ok = add_source(path + ":" + std::to_string(number), line, true, sources, err);
        line.clear();
      }
      bool failed = std::ferror(f);
      int read_errno = errno;
      std::fclose(f);
      if (!ok) return RENDER_USAGE;
      if (failed) {
        std::fprintf(err, "kelvara-render: %s: %s\n", path.c_str(), std::strerror(read_errno));
        return RENDER_IO;
      }
    }
  }
  const char *env = std::getenv(env_name);
  if (env && !add_source(env_name, env, false, sources, err)) return RENDER_USAGE;
  return RENDER_OK;
}

}  // namespace kelvara
