/*
 * Collects default options as word lists and judges whether the terminal's background is light or
 * dark. Text from the configuration file goes through add_source line by line, and the environment
 * variable's text goes through it whole; split_words cuts each into words, and the sources are
 * appended in reading order, so later ones can override earlier ones. The background functions are
 * separate from this: terminal_background tries an environment value first and asks the terminal
 * only if that value says nothing, and both parsers answer TERMINAL_UNKNOWN for input they cannot
 * read fully.
 */
#include "render/defaults.h"


#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/paths.h"
#include "platform/standard_streams.h"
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
    // Tested only where a word would begin, so a#b stays one word.
    if (k == n || (comments && text[k] == '#')) return true;
    // Quoted and bare pieces that touch join into one word: a'b c'd gives "ab cd", and '' alone
    // gives an empty word.
    std::string word;
    while (k < n && text[k] != ' ' && text[k] != '\t') {
      char c = text[k++];
      // A backslash that is the last character of the text fails this test and is kept as itself.
      if (c == '\\' && k < n) {
        word += text[k++];
      } else if (c == '\'' || c == '"') {
        std::size_t close = k;
        while (close < n && text[close] != c) {
          // Steps over the escaped character, so that \" does not end the string.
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
  // The quotes are gone by now, so a quoted "--" is refused too.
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
  // A relative XDG_CONFIG_HOME is passed over and HOME is tried instead.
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
        // End of file also ends a line, so a last line without a newline still counts; after a
        // final newline this adds one empty line, which yields no source.
        more = c != EOF;
        number++;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ok = add_source(path + ":" + std::to_string(number), line, true, sources, err);
        line.clear();
      }
      bool failed = std::ferror(f);
      // Kept before fclose, which may change errno.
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
  // Here # is an ordinary character. On failure the file's sources stay in the vector.
  if (env && !add_source(env_name, env, false, sources, err)) return RENDER_USAGE;
  return RENDER_OK;
}

t_terminal_look background_of_colorfgbg(const char *value) {
  if (!value) return TERMINAL_UNKNOWN;
  const char *last = std::strrchr(value, ';');
  if (!last || last[1] == '\0') return TERMINAL_UNKNOWN;
  char *end = nullptr;
  errno = 0;
  const long colour = std::strtol(last + 1, &end, 10);
  // The isdigit test turns away the sign or blank that strtol would accept, as in "0;-1" or "0;
  // 7".
  if (*end != '\0' || errno != 0 || !std::isdigit((unsigned char)last[1]) || colour > 15)
    return TERMINAL_UNKNOWN;
  return colour <= 6 || colour == 8 ? TERMINAL_DARK : TERMINAL_LIGHT;
}

t_terminal_look background_of_answer(const std::string &answer) {
  const std::string head = "\033]11;rgb:";
  const std::size_t at = answer.find(head);
  if (at == std::string::npos) return TERMINAL_UNKNOWN;
  std::size_t k = at + head.size();
  double channel[3];
  for (int c = 0; c < 3; c++) {
    unsigned long value = 0;
    int digits = 0;
    // At most four digits are taken; a fifth then fails the separator or terminator test.
    while (k < answer.size() && std::isxdigit((unsigned char)answer[k]) && digits < 4) {
      const int ch = std::tolower((unsigned char)answer[k]);
      value = value * 16 + (unsigned long)(std::isdigit(ch) ? ch - '0' : ch - 'a' + 10);
      digits++;
      k++;
    }
    if (digits == 0) return TERMINAL_UNKNOWN;
    // Divides by the largest value for that many digits, so f, ff and ffff all give 1.0, and 8
    // gives 8/15, about 0.53.
    channel[c] = (double)value / (double)((1ul << (4 * digits)) - 1);
    const char sep = c < 2 ? '/' : '\0';
    if (sep && (k >= answer.size() || answer[k++] != sep)) return TERMINAL_UNKNOWN;
  }
  // The answer ends with BEL or ESC \.
  const bool ended = k < answer.size() && (answer[k] == '\a' || answer.compare(k, 2, "\033\\") == 0);
  if (!ended) return TERMINAL_UNKNOWN;
  // The weights add up to 1, so brightness stays within 0 to 1. For 1e1e/1e1e/2e2e the channels
  // are about 0.118, 0.118 and 0.180, giving about 0.125: dark. Full green alone gives 0.587:
  // light.
  const double brightness = 0.299 * channel[0] + 0.587 * channel[1] + 0.114 * channel[2];
  return brightness < 0.5 ? TERMINAL_DARK : TERMINAL_LIGHT;
}

t_terminal_look terminal_background(int timeout_ms) {
  const t_terminal_look said = background_of_colorfgbg(std::getenv("COLORFGBG"));
  if (said != TERMINAL_UNKNOWN) return said;
  return background_of_answer(ask_terminal("\033]11;?\033\\", timeout_ms));
}

}  // namespace kelvara
