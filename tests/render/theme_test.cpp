// Themes: the contrast each built-in theme promises, theme files and their
// faults, and what a theme changes in the documents (and what it leaves).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "writers/theme.h"
#include "render_support.h"
#include "test_support.h"

using namespace kelvara;

namespace {

const std::string golden_dir = KELVARA_GOLDEN_DIR;

// The hue of a colour in degrees, and whether it has one to speak of.
double hue_of(COLORREF c, bool *grey) {
  t_rgb v = colour_rgb(c);
  double r = v.r / 255.0, g = v.g / 255.0, b = v.b / 255.0;
  double hi = std::max({r, g, b}), lo = std::min({r, g, b}), d = hi - lo;
  *grey = d < 0.15;
  if (d == 0) return 0;
  double h = hi == r ? std::fmod((g - b) / d, 6.0) : hi == g ? (b - r) / d + 2 : (r - g) / d + 4;
  return h < 0 ? h * 60 + 360 : h * 60;
}

// The contrast ratio of two colours (1 to 21), from their relative
// luminance in sRGB as the W3C's accessibility guidelines define it.
double channel_luminance(unsigned v) {
  double c = v / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(COLORREF c) {
  t_rgb v = colour_rgb(c);
  return 0.2126 * channel_luminance(v.r) + 0.7152 * channel_luminance(v.g) + 0.0722 * channel_luminance(v.b);
}

double contrast_ratio(COLORREF a, COLORREF b) {
  double la = luminance(a), lb = luminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

double hue_distance(double a, double b) {
  double d = std::fabs(a - b);
  return std::min(d, 360 - d);
}

TEST(Themes, ContrastAndHuesOfTheBuiltInThemes) {
  // light is the engine's own tables, whatever their contrast.
  const struct {
    const char *name;
    double least;  // the contrast every colour keeps to its background
  } rows[] = {{"dark", 4.5}, {"high-contrast", 7.0}};
  const t_theme &light = *find_builtin_theme("light");
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    const t_theme *t = find_builtin_theme(row.name);
    ASSERT_NE(t, nullptr);
    EXPECT_GE(contrast_ratio(t->text.text, t->text.back), row.least);
    EXPECT_GE(contrast_ratio(t->gutter, t->text.back), row.least);
    for (int k = 0; k < CAT_COUNT; k++) {
      SCOPED_TRACE(category_names[k]);
      EXPECT_GE(contrast_ratio(t->category[k].text, t->category[k].back), row.least);
      // The hue stays the light theme's, so that a category is known by it.
      bool grey = false, light_grey = false;
      double h = hue_of(t->category[k].text, &grey), light_h = hue_of(light.category[k].text, &light_grey);
      if (!light_grey) {
        EXPECT_FALSE(grey);
        EXPECT_LE(hue_distance(h, light_h), 30.0);
      }
    }
  }
}

TEST(Themes, LightIsTheEngineTables) {
  const t_theme &light = *find_builtin_theme("light");
  EXPECT_EQ(light.text, (t_format{def_color, def_bcolor, 0}));
  for (int k = 0; k < CAT_COUNT; k++) {
    EXPECT_EQ(light.category[k].text, color_ref[k] == -1 ? def_color : (COLORREF)color_ref[k]) << k;
    EXPECT_EQ(light.category[k].back, def_bcolor) << k;
  }
  EXPECT_EQ(builtin_theme_names(), "light, dark and high-contrast");
  // The default colours' contrast on black and white, as users measured it.
  EXPECT_NEAR(contrast_ratio(light.category[CAT_KEYWORD].text, 0x000000), 1.3, 0.05);
  EXPECT_NEAR(contrast_ratio(light.category[CAT_COMMAND].text, 0xFFFFFF), 1.4, 0.05);
}

TEST(Themes, LooksOfThePaintedFormats) {
  // A view that keeps only the painted formats shows each built-in theme
  // exactly: categories that share a colour in the tables share a look.
  const t_theme &light = *find_builtin_theme("light");
  for (int k = 0; k < BUILTIN_THEMES; k++) {
    const t_theme &t = builtin_theme(k);
    SCOPED_TRACE(t.name);
    EXPECT_EQ(look_in_theme(t, light.text), t.text);
    for (int cat = 0; cat < CAT_COUNT; cat++) EXPECT_EQ(look_in_theme(t, light.category[cat]), t.category[cat]) << cat;
    const t_format other = {0x123456, 0xFFFFFF, 0};
    EXPECT_EQ(look_in_theme(t, other), other);
  }
}

TEST(Themes, ThemeFiles) {
  // Readable files: what each setting gives.
  {
    t_theme t;
    std::string why;
    ASSERT_TRUE(parse_theme("# mine\r\nbase = dark\nbackground=#000\n\n"
                            "keyword = #FFcc00 bold italic\n; a comment\n"
                            "comment = #808080 underline strikeout on #102030\ntext = #eeeeee italic\n"
                            "gutter = #123456\nhighlight = #654321\n",
                            &t, &why))
        << why;
    EXPECT_EQ(t.text, (t_format{0xEEEEEE, 0x000000, FX_ITALIC}));
    EXPECT_EQ(t.category[CAT_KEYWORD], (t_format{0x00CCFF, 0x000000, FX_BOLD | FX_ITALIC}));
    EXPECT_EQ(t.category[CAT_COMMENT], (t_format{0x808080, 0x302010, FX_UNDERLINE | FX_STRIKEOUT}));
    // Unnamed categories keep the base's colour, on the file's background.
    EXPECT_EQ(t.category[CAT_VAR].text, find_builtin_theme("dark")->category[CAT_VAR].text);
    EXPECT_EQ(t.category[CAT_VAR].back, 0x000000u);
    EXPECT_EQ(t.gutter, 0x563412u);
    EXPECT_EQ(t.highlight, 0x214365u);
  }
  {
    t_theme t;
    std::string why;
    ASSERT_TRUE(parse_theme("", &t, &why));  // an empty file: light
    EXPECT_EQ(t.category[CAT_ALIAS], find_builtin_theme("light")->category[CAT_ALIAS]);
  }
  // Faults: the line and what is wrong with it.
  const struct {
    const char *text, *message;
  } faults[] = {
      {"keyword #FF0000\n", "line 1: expected NAME = VALUE"},
      {"\n\nkeywords = #FF0000\n", "line 3: unknown setting 'keywords' (the settings are base, background"},
      {"keyword = red\n", "line 1: 'red' is not a colour (#RRGGBB or #RGB)"},
      {"keyword = #FF00\n", "line 1: '#FF00' is not a colour"},
      {"keyword = #GG0000\n", "line 1: '#GG0000' is not a colour"},
      {"keyword =\n", "line 1: a colour is missing"},
      {"keyword = #FF0000 heavy\n", "line 1: unknown effect 'heavy' (the effects are bold, italic"},
      {"keyword = #FF0000 on\n", "line 1: 'on' takes one colour, last"},
      {"keyword = #FF0000 on #000000 bold\n", "line 1: 'on' takes one colour, last"},
      {"text = #FFFFFF on #000000\n", "line 1: unknown effect 'on'"},
      {"background = #000000 bold\n", "line 1: '#000000 bold' is not a colour"},
      {"base = solarized\n", "line 1: no built-in theme 'solarized' (the themes are light, dark and high-contrast)"},
  };
  for (const auto &f : faults) {
    SCOPED_TRACE(f.text);
    t_theme t;
    std::string why;
    EXPECT_FALSE(parse_theme(f.text, &t, &why));
    EXPECT_EQ(why.rfind(f.message, 0), 0u) << why;
  }
}

TEST(Themes, RendererThemeFaults) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias a { echo hi }\r\n");
  write_file(dir + "/bad.theme", "# fine\nkeyword = #12345\n");
  write_file(dir + "/good.theme", "base = high-contrast\n");
  const struct {
    std::string args;
    int code;
    std::string message;
  } rows[] = {
      {"-f html --theme=bad.theme a.mrc", 2, "kelvara-render: bad.theme: line 2: '#12345' is not a colour"},
      {"-f html --theme=missing.theme a.mrc", 2, "kelvara-render: missing.theme: No such file or directory"},
      {"-f html --theme=. a.mrc", 2, "kelvara-render: .: Is a directory"},
      {"-f html --theme=solarized a.mrc", 1,
       "kelvara-render: no theme 'solarized' (the themes are light, dark and high-contrast; a theme file is named "
       "by its path)"},
      {"-f html --theme=good.theme a.mrc", 0, ""},
      {"--print-css --theme=bad.theme", 2, "kelvara-render: bad.theme: line 2: "},
      {"--list-themes a.mrc", 1, "kelvara-render: --list-themes takes no input"},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.args);
    RenderRun r = run_render_in(dir, row.args);
    EXPECT_EQ(r.code, row.code) << r.err;
    EXPECT_EQ(r.err.rfind(row.message, 0), 0u) << r.err;
    if (row.code) {
      EXPECT_EQ(r.out, "");
    }
  }
  // A theme named in the defaults fails the same way.
  RenderRun r = run_render_in(dir, "-f html a.mrc", "", "KELVARA_RENDER_OPTS=--theme=bad.theme");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("line 2"), std::string::npos);
}

// A theme file of more than 1 MiB is refused by its size, before any of it
// is read (a sparse gibibyte would take seconds and gigabytes to read); one
// of 1 MiB is read, even with every line end bare.
TEST(Themes, RendererRefusesLargeThemeFilesUnread) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias a { echo hi }\r\n");
  const std::string head = "base = dark\n#";
  write_file(dir + "/mib.theme", head + std::string((1 << 20) - head.size() - 1, 'x') + "\n");
  write_file(dir + "/lf.theme", std::string(1 << 20, '\n'));
  write_file(dir + "/over.theme", head + std::string((1 << 20) - head.size(), 'x') + "\n");
  write_file(dir + "/gib.theme", "");
  std::filesystem::resize_file(dir + "/gib.theme", 1ull << 30);  // sparse: no block written
  const struct {
    const char *theme;
    int code;
    std::string message;
  } rows[] = {
      {"mib.theme", 0, ""},
      {"lf.theme", 0, ""},
      {"over.theme", 2,
       "kelvara-render: over.theme: the theme file is 1048577 bytes, more than the 1048576 (1 MiB) a theme may be\n"},
      {"gib.theme", 2,
       "kelvara-render: gib.theme: the theme file is 1073741824 bytes, more than the 1048576 (1 MiB) a theme may "
       "be\n"},
  };
  for (const auto &row : rows) {
    for (const char *args : {"-f html a.mrc", "--print-css"}) {
      SCOPED_TRACE(std::string(row.theme) + " " + args);
      RenderRun r = run_render_in(dir, std::string(args) + " --theme=" + row.theme);
      EXPECT_EQ(r.code, row.code);
      EXPECT_EQ(r.err, row.message);
      if (row.code) {
        EXPECT_EQ(r.out, "");
      }
    }
  }
}

// The text colour, background and effects that a terminal shows each byte
// of ansi output in: (SGR parameters in force, byte) per shown byte.
std::vector<std::pair<std::string, char>> shown_bytes(const std::string &ansi) {
  std::vector<std::pair<std::string, char>> shown;
  std::string sgr;
  for (std::size_t k = 0; k < ansi.size(); k++) {
    if (ansi[k] == '\x1b') {
      std::size_t m = ansi.find('m', k);
      sgr = ansi.substr(k, m - k);
      k = m;
    } else {
      shown.push_back({ansi[k] == '\n' ? "" : sgr, ansi[k]});
    }
  }
  return shown;
}

TEST(Themes, WhatAThemeChanges) {
  for (const char *script : {"utf8.mrc", "cp1252.mrc", "lines.mrc"}) {
    SCOPED_TRACE(script);
    const std::string in = golden_dir + "/" + script;
    // light shows every byte as the engine painted it, in every kind that
    // shows colours; runs are the engine's own whatever the theme.
    RenderRun plain = run_render_in(golden_dir, std::string("-f ansi --colors=24bit ") + script);
    RenderRun light = run_render_in(golden_dir, std::string("-f ansi --colors=24bit --theme=light ") + script);
    ASSERT_EQ(plain.code, 0);
    ASSERT_EQ(light.code, 0);
    EXPECT_EQ(shown_bytes(light.out), shown_bytes(plain.out));
    for (const char *kind : {"runs", "irc", "rtf"}) {
      SCOPED_TRACE(kind);
      RenderRun a = run_render_in(golden_dir, std::string("-f ") + kind + " " + script);
      RenderRun b = run_render_in(golden_dir, std::string("-f ") + kind + " --theme=light " + script);
      EXPECT_EQ(b.out, a.out);
    }
    EXPECT_EQ(run_render_in(golden_dir, std::string("--theme=dark ") + script).out,
              run_render_in(golden_dir, script).out);
    // dark: the theme's text and background where the engine left the
    // default, and no byte on white.
    RenderRun dark = run_render_in(golden_dir, std::string("-f ansi --colors=24bit --theme=dark ") + script);
    EXPECT_NE(dark.out.find("38;2;212;212;212;48;2;28;28;28"), std::string::npos);
    EXPECT_EQ(dark.out.find("48;2;255;255;255"), std::string::npos);
    // With the background left to the terminal, neither the theme's text
    // colour nor its background is written.
    RenderRun own = run_render_in(golden_dir, std::string("-f ansi -b none --theme=dark ") + script);
    EXPECT_EQ(own.out.find(";48;"), std::string::npos);
    EXPECT_EQ(own.out.find("38;2;212;212;212"), std::string::npos);
  }
}

TEST(Themes, PagesNameTheCategories) {
  const std::string dir = make_temp_dir();
  write_file(dir + "/a.mrc", "alias hi {\r\n  if ($1) echo -a %x\r\n}\r\n; note\r\n");
  RenderRun page = run_render_in(dir, "-f html -n --theme=dark a.mrc");
  ASSERT_EQ(page.code, 0) << page.err;
  // The background is the <pre>'s alone.
  RenderRun css = run_render_in(dir, "--print-css -n --theme=dark");
  EXPECT_EQ(css.out.rfind("pre.kv-pre{color:#D4D4D4;background:#1C1C1C}\n", 0), 0u);
  EXPECT_EQ(css.out.find("background", 40), std::string::npos);
  EXPECT_NE(css.out.find(".kv-keyword{color:#A0A0FF;font-weight:bold}\n"), std::string::npos);
  EXPECT_NE(css.out.find(".kv-ln{"), std::string::npos);
  // The page holds that sheet, and names a class per category.
  EXPECT_NE(page.out.find("<style>\n" + css.out + "</style>"), std::string::npos);
  for (const char *span :
       {"<pre class=\"kv-pre\"><span class=\"kv-alias\"><span class=\"kv-ln\" id=\"L1\"><a href=\"#L1\">1</a> </span>alias</span> "
        "<span class=\"kv-alias-name\">hi</span> {",
        "<span class=\"kv-keyword\">if</span> (<span class=\"kv-ident\">$1</span>) <span "
        "class=\"kv-command\">echo</span> -a <span class=\"kv-var\">%x</span>\n",
        "<span class=\"kv-comment\"><span class=\"kv-ln\" id=\"L4\"><a href=\"#L4\">4</a> </span>; note</span>"})
    EXPECT_NE(page.out.find(span), std::string::npos) << span;
  // The prefix option names them otherwise; a fragment's styles are inline.
  RenderRun prefixed = run_render_in(dir, "-f html --fragment --classes --css-prefix=x- --theme=light a.mrc");
  EXPECT_EQ(prefixed.out.rfind("<pre class=\"x-pre\"><span class=\"x-alias\">alias</span>", 0), 0u);
  RenderRun inline_styles = run_render_in(dir, "-f html --fragment --theme=light a.mrc");
  EXPECT_EQ(inline_styles.out.rfind(
                "<pre style=\"color:#000000;background:#FFFFFF\"><span style=\"color:#FC7F00\">alias</span>", 0),
            0u);
  // Without a theme the page is as it always was: classes by format.
  EXPECT_NE(run_render_in(dir, "-f html a.mrc").out.find("<span class=\"f"), std::string::npos);
}

TEST(Themes, ListThemes) {
  const std::string dir = make_temp_dir();
  // Not on a terminal: the names alone, one a line, for scripts.
  RenderRun r = run_render_in(dir, "--list-themes");
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.out, "light\ndark\nhigh-contrast\n");
}

}  // namespace
