// Control characters in every output kind: real-shaped scripts with IRC
// control codes, and a script with every control character, give documents
// that their format's own tools accept.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "render_support.h"
#include "script_gen.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// Scripts shaped as people write them, with IRC control codes, in UTF-8 and
// in Windows-1252; and one with every C0 control, DEL and C1 control (and
// U+FFFD, the replacement character), as UTF-8 and as single bytes.
struct Script {
  const char *name;
  std::string bytes;
};

static std::vector<Script> scripts_with_controls() {
  std::vector<Script> s;
  const int encodings[] = {GEN_UTF8, GEN_8BIT};
  for (std::size_t k = 0; k < 2; k++) {
    t_gen_opts opts{0x5eed + k, 6000, 2};
    t_gen_real real{encodings[k], 0, 0, 1, 1};
    std::string bytes;
    gen_real_script(&bytes, &opts, &real);
    s.push_back({k == 0 ? "real-utf8.mrc" : "real-cp1252.mrc", bytes});
  }
  std::string every = "alias all {\r\n  echo -a ";
  for (int c = 1; c < 0x20; c++)
    if (c != '\r' && c != '\n') every += (char)c;
  every += "\x7F | \xC2\x80\xC2\x9F \xC2\xA0 \xEF\xBF\xBD | \r\n  echo x\x0B\x0C\x1B[31m\r\n}\r\n";
  s.push_back({"every-utf8.mrc", every});
  s.push_back({"every-bytes.mrc", "alias b { echo \x02\x03" "04\x0F \x81\x8D\x9D \x7F }\r\n"});
  return s;
}

static bool installed(const char *program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

// The first character that HTML does not allow in text (a C0 control but
// tab, LF and CR; DEL; a C1 control in UTF-8), as "offset: byte", or "".
static std::string first_disallowed(const std::string &out) {
  for (std::size_t k = 0; k < out.size(); k++) {
    unsigned char c = (unsigned char)out[k];
    bool bad = (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ||
               (c == 0xC2 && k + 1 < out.size() && (unsigned char)out[k + 1] >= 0x80 &&
                (unsigned char)out[k + 1] <= 0x9F);
    if (bad) return std::to_string(k) + ": " + std::to_string(c);
  }
  return "";
}

// HTML pages and fragments hold no control character and pass xmllint's
// HTML parser without a message.
TEST(Controls, HtmlHasNoControlCharactersAndPassesTheParser) {
  const bool xmllint = installed("xmllint");
  std::string dir = make_temp_dir();
  for (const Script &s : scripts_with_controls()) {
    write_file(dir + "/" + s.name, s.bytes);
    for (const char *options : {"-f html", "-f html -n -H 2:5", "-f html --fragment", "-f html --fragment -n -H 3:"}) {
      SCOPED_TRACE(std::string(s.name) + " " + options);
      RenderRun r = run_render_in(dir, std::string(s.name) + " " + options);
      ASSERT_EQ(r.code, 0) << r.err;
      EXPECT_EQ(first_disallowed(r.out), "");
      if (!xmllint) continue;
      std::string page = r.out;
      if (page.rfind("<!DOCTYPE", 0) != 0)
        page = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>t</title></head><body>" + page +
               "</body></html>\n";
      write_file(dir + "/page.html", page);
      std::system(("cd '" + dir + "' && xmllint --html --noout page.html >lint.txt 2>&1").c_str());
      EXPECT_EQ(read_file(dir + "/lint.txt"), "");
    }
  }
  if (!xmllint) GTEST_SKIP() << "xmllint is not installed: only the bytes were checked";
}

// LaTeX documents compile with each of pdfLaTeX, XeLaTeX and LuaLaTeX that
// is installed with no error, with lines numbered, cut and marked; the
// stray bytes that are shown as U+FFFD among them (which LuaTeX refuses
// to read as it stands).
TEST(Controls, LatexCompiles) {
  std::vector<const char *> engines;
  std::string missing;
  for (const char *engine : {"pdflatex", "xelatex", "lualatex"})
    if (installed(engine))
      engines.push_back(engine);
    else
      missing += std::string(" ") + engine;
  if (engines.empty()) GTEST_SKIP() << "no LaTeX is installed";
  if (!missing.empty()) std::printf("not installed, not tried:%s\n", missing.c_str());
  std::string dir = make_temp_dir();
  for (const Script &s : scripts_with_controls()) {
    write_file(dir + "/" + s.name, s.bytes);
    for (const char *options : {"", " -n -H 2:4 --line-start=0"}) {
      RenderRun r = run_render_in(dir, std::string(s.name) + " -f latex -o doc.tex" + options);
      ASSERT_EQ(r.code, 0) << r.err;
      for (const char *engine : engines) {
        SCOPED_TRACE(std::string(s.name) + options + " " + engine);
        const std::string cmd = "cd '" + dir + "' && rm -f doc.pdf && " + engine +
                                " -interaction=nonstopmode -halt-on-error doc.tex >latex.txt 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/latex.txt");
        EXPECT_NE(read_file(dir + "/doc.pdf"), "");
      }
    }
  }
}

// The body of a LaTeX document: its environment.
static std::string latex_body(const std::string &doc) {
  const std::size_t begin = doc.find("\\begin{kelvara}");
  return begin == std::string::npos ? "" : doc.substr(begin);
}

// Long lines stay inside the page: a line of many words, one long word, a
// marked one, numbered, and painted in a dark theme (its lines are boxes).
// TeX says "Overfull \hbox" for a line past the page's edge, as it does
// with --wrap=never. Wrapped, the text is the unwrapped one with break
// points alone between its characters.
TEST(Controls, LatexLongLinesStayOnThePage) {
  std::vector<const char *> engines;
  for (const char *engine : {"pdflatex", "lualatex"})
    if (installed(engine)) engines.push_back(engine);
  if (engines.empty()) GTEST_SKIP() << "no LaTeX is installed";
  std::string dir = make_temp_dir();
  std::string words = "alias long {\r\n  echo -a";
  for (int k = 0; k < 40; k++) words += " $+(word," + std::to_string(k) + ") %v" + std::to_string(k);
  words += "\r\n  var %blob = " + std::string(300, 'x') + "\r\n  ; caf\xC3\xA9 " + std::string(200, '=') +
           " \xC3\xA9\r\n}\r\n";
  write_file(dir + "/long.mrc", words);
  // TeX's run on a document; whether it reported a line past the edge.
  auto overfull = [&](const std::string &name, const char *engine) {
    const std::string cmd = "cd '" + dir + "' && rm -f " + name + ".pdf && " + engine +
                            " -interaction=nonstopmode -halt-on-error " + name + ".tex >latex.txt 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << read_file(dir + "/latex.txt");
    EXPECT_NE(read_file(dir + "/" + name + ".pdf"), "");
    return read_file(dir + "/" + name + ".log").find("Overfull \\hbox") != std::string::npos;
  };
  for (const char *options : {"", " -n -H 2:3", " --theme dark -n -H 3", " --fragment"}) {
    SCOPED_TRACE(options);
    RenderRun wrapped = run_render_in(dir, std::string("long.mrc -f latex -o doc.tex") + options);
    ASSERT_EQ(wrapped.code, 0) << wrapped.err;
    RenderRun never = run_render_in(dir, std::string("long.mrc -f latex -o never.tex --wrap=never") + options);
    ASSERT_EQ(never.code, 0) << never.err;
    std::string body = latex_body(read_file(dir + "/doc.tex"));
    for (std::size_t at; (at = body.find("\\KVb ")) != std::string::npos;) body.erase(at, 5);
    EXPECT_EQ(body, latex_body(read_file(dir + "/never.tex")));
    if (std::string(options) == " --fragment") {
      // A fragment in a document of the user's, its preamble from --print-css.
      RenderRun defs = run_render_in(dir, "--print-css -f latex");
      ASSERT_EQ(defs.code, 0) << defs.err;
      write_file(dir + "/doc.tex", "\\documentclass{article}\n" + defs.out + "\\begin{document}\n" +
                                       read_file(dir + "/doc.tex") + "\\end{document}\n");
    }
    for (const char *engine : engines) {
      SCOPED_TRACE(engine);
      EXPECT_FALSE(overfull("doc", engine)) << read_file(dir + "/doc.log");
      if (!*options) {
        EXPECT_TRUE(overfull("never", engine));
      }
    }
  }
}

// BBCode holds no control character: each is its picture.
TEST(Controls, BbcodeHasNoControlCharacters) {
  std::string dir = make_temp_dir();
  for (const Script &s : scripts_with_controls()) {
    SCOPED_TRACE(s.name);
    write_file(dir + "/" + s.name, s.bytes);
    RenderRun r = run_render_in(dir, std::string(s.name) + " -f bbcode");
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(first_disallowed(r.out), "");
  }
}

}  // namespace
