// kelvara-render's HTML page as a browser shows it: headless Chromium takes
// a screenshot of a small script's page, and the colours of known tokens
// must be there pixel for pixel. Skipped where Chromium is not installed.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

// The pixels of a PNG file as RGB triples, or empty when it cannot be read.
static std::vector<unsigned char> read_png_rgb(const std::string &path, unsigned *width, unsigned *height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return {};
  }
  *width = image.width;
  *height = image.height;
  return pixels;
}

static bool chromium_installed() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

TEST(RenderBrowser, ChromiumShowsTheTokensInTheirColours) {
  if (!chromium_installed()) GTEST_SKIP() << "chromium is not installed";
  std::string dir = make_temp_dir();
  // Long tokens, drawn four times larger: the strokes of their letters are
  // wide enough that many pixels carry the exact colour, unblended.
  write_file(dir + "/paint.mrc",
             "alias paint_the_page {\r\n"
             "  echo $identifier_long_enough_to_be_seen_clearly\r\n"
             "}\r\n");
  RenderRun page = run_render_in(dir, "paint.mrc --format html -o paint.html");
  ASSERT_EQ(page.code, 0) << page.err;

  std::string cmd = "cd '" + dir +
                    "' && timeout 120 chromium --headless --no-sandbox --disable-gpu"
                    " --disable-quic --no-first-run --disable-background-networking"
                    " --disable-component-update --disable-sync --hide-scrollbars"
                    " --force-color-profile=srgb --force-device-scale-factor=4"
                    " --user-data-dir='" +
                    make_temp_dir() +
                    "' --window-size=640,300"
                    " --screenshot='" +
                    dir + "/paint.png' 'file://" + dir +
                    "/paint.html'"
                    " >chromium.log 2>&1";
  int status = std::system(cmd.c_str());
  unsigned w = 0, h = 0;
  std::vector<unsigned char> rgb = read_png_rgb(dir + "/paint.png", &w, &h);
  ASSERT_FALSE(rgb.empty()) << "no screenshot (status " << status << "):\n"
                            << read_file(dir + "/chromium.log");

  std::map<unsigned, int> count;  // 0xRRGGBB -> pixels
  for (std::size_t k = 0; k + 2 < rgb.size(); k += 3)
    count[(unsigned)rgb[k] << 16 | (unsigned)rgb[k + 1] << 8 | rgb[k + 2]]++;
  struct {
    const char *token;
    unsigned rgb;
  } expected[] = {
      {"$identifier_long_enough_to_be_seen_clearly", 0x0000FC},
      {"alias", 0xFC7F00},
      {"paint_the_page", 0x9C009C},
      {"echo", 0x00FC00},
  };
  for (const auto &e : expected) EXPECT_GT(count[e.rgb], 100) << e.token << " in " << std::hex << e.rgb;
  // The page around them is the control's white.
  EXPECT_GT(count[0xFFFFFF], (int)(w * h / 2));
}

// The line-number gutter is left out of what a reader selects: the page's
// <pre> selected whole reads as the script (Chromium leaves out the last
// line break), in the page and in a fragment.
TEST(RenderBrowser, TheGutterIsNotSelected) {
  if (!chromium_installed()) GTEST_SKIP() << "chromium is not installed";
  std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias a {\r\n  echo $me\r\n}\r\n");
  const std::string select_all =
      "<div id=\"sel\"></div><script>var r=document.createRange();"
      "r.selectNodeContents(document.getElementsByTagName('pre')[0]);"
      "getSelection().addRange(r);"
      "document.getElementById('sel').textContent='['+getSelection().toString()+']';</script>";
  for (const char *options : {"-f html -n", "-f html -n --fragment", "-f html -n --fragment --classes"}) {
    SCOPED_TRACE(options);
    RenderRun page = run_render_in(dir, std::string("a.mrc ") + options);
    ASSERT_EQ(page.code, 0) << page.err;
    // A fragment with classes takes its style sheet from the page around it.
    std::string sheet = "<style>" + run_render_in(dir, "--print-css -n").out + "</style>";
    write_file(dir + "/p.html", sheet + page.out + select_all);
    std::string cmd = "cd '" + dir +
                      "' && timeout 120 chromium --headless --no-sandbox --disable-gpu"
                      " --no-first-run --disable-background-networking --disable-component-update"
                      " --disable-sync --user-data-dir='" +
                      make_temp_dir() +
                      "' --dump-dom"
                      " 'file://" +
                      dir + "/p.html' >dom.html 2>chromium.log";
    std::system(cmd.c_str());
    std::string dom = read_file(dir + "/dom.html");
    EXPECT_NE(dom.find("<div id=\"sel\">[alias a {\n  echo $me\n}]</div>"), std::string::npos) << dom;
  }
}

// Control characters of a script are drawn as their pictures: every
// character of the page's <pre> that is not white space leaves ink in the
// <pre>'s font, and not the ink of a character that no font has (the empty
// box that Chromium draws for a raw control character).
TEST(RenderBrowser, ControlCharactersAreDrawnWithGlyphs) {
  if (!chromium_installed()) GTEST_SKIP() << "chromium is not installed";
  std::string dir = make_temp_dir();
  std::string script = "alias c {\r\n  echo -a ";
  for (int c = 1; c < 0x20; c++)
    if (c != '\r' && c != '\n' && c != '\t') script += (char)c;
  script += "\x7F \xC2\x85 \x03" "04red\x0F ok\r\n}\r\n";
  write_file(dir + "/c.mrc", script);
  RenderRun page = run_render_in(dir, "c.mrc --format html -o c.html");
  ASSERT_EQ(page.code, 0) << page.err;
  const std::string check =
      "<div id=\"bad\"></div><script>"
      "var pre=document.getElementsByTagName('pre')[0],st=getComputedStyle(pre);"
      "var font=st.fontSize+' '+st.fontFamily;"
      "function ink(ch){var c=document.createElement('canvas');c.width=64;c.height=64;"
      "var g=c.getContext('2d');g.font=font;g.fillStyle='#000';g.fillText(ch,8,40);"
      "return Array.prototype.join.call(g.getImageData(0,0,64,64).data,',');}"
      "var none=ink(String.fromCodePoint(0x10FFFD)),blank=ink(' '),bad=[],seen={};"
      "for(var ch of pre.textContent){if(/\\s/.test(ch)||seen[ch])continue;seen[ch]=1;"
      "var i=ink(ch);if(i==none||i==blank)bad.push(ch.codePointAt(0).toString(16));}"
      "document.getElementById('bad').textContent='['+bad.join(' ')+']';</script>";
  std::string html = read_file(dir + "/c.html");
  write_file(dir + "/p.html", html.substr(0, html.rfind("</body>")) + check + "</body></html>\n");
  std::string cmd = "cd '" + dir +
                    "' && timeout 120 chromium --headless --no-sandbox --disable-gpu"
                    " --no-first-run --disable-background-networking --disable-component-update"
                    " --disable-sync --user-data-dir='" +
                    make_temp_dir() + "' --dump-dom 'file://" + dir + "/p.html' >dom.html 2>chromium.log";
  std::system(cmd.c_str());
  std::string dom = read_file(dir + "/dom.html");
  EXPECT_NE(dom.find("<div id=\"bad\">[]</div>"), std::string::npos) << dom.substr(dom.find("<div id=\"bad\""));
}

}  // namespace
