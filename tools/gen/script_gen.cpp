#include "script_gen.h"

#include <cmath>
#include <cstring>

// Generator state: a splitmix64 stream (the same numbers everywhere, unlike
// the distributions of <random>), the output, and the current indentation.
// `real` is null for the classic shape, which keeps its bytes for the seeds
// and tests that use it: real-shaped choices draw their own numbers only when
// it is set.
typedef struct s_gen {
  std::uint64_t rng;
  std::string *out;
  int stray;
  int indent;
  const t_gen_real *real;
  int marks_due;  // 1 until the first word with accents: small files have one too
} t_gen;

static std::uint64_t next64(t_gen *g) {
  std::uint64_t z = (g->rng += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// 0 <= result < n.
static int below(t_gen *g, int n) { return (int)(next64(g) % (std::uint64_t)n); }
// 1 with probability pct %.
static int chance(t_gen *g, int pct) { return below(g, 100) < pct; }

// Real-shaped scripts, tuned so that a large one matches the figures of
// real scripts: values (per cent, cumulative: simple identifier, call,
// variable, window; the rest are words), extra arguments (per cent and
// count; long lines; per mille of very long ones), comment lines (per cent
// of statements, and words per comment), blank lines after a definition (per
// cent), menu items whose command is a block (per cent: such a block closes
// a brace that the colouring never counted as opened and so takes a
// script's braces below zero, which real scripts do as rarely as this).
enum {
  RV_SIMPLE = 22,
  RV_CALL = 40,
  RV_VAR = 54,
  RV_WINDOW = 57,
  RA_MORE = 80,
  RA_MORE_N = 6,
  RA_LONG = 5,
  RA_LONG_N = 30,
  RA_HUGE = 2,
  RA_HUGE_N = 80,
  RC_LINE = 4,
  RC_WORDS = 10,
  RB_BLANK = 20,
  RM_BLOCK = 2,
};

#define PICK(g, list) (list[below(g, (int)(sizeof(list) / sizeof(list[0])))])

static const char *const commands[] = {
    "echo -a",
    "echo -s",
    "msg $chan",
    "notice $nick",
    "say",
    "describe $chan",
    "mode $chan",
    "kick $chan $nick",
    "ban -u600 $chan $nick",
    "join",
    "part $chan",
    "set %tmp",
    "unset %tmp",
    "inc %count",
    "dec %count",
    "timer 1 5",
    ".timerflood 1 10",
    "writeini settings.ini main",
    "hadd -m seen",
    "hfree seen",
    "window -e @log",
    "aline @log",
    "clear @log",
    "sockwrite -n irc",
    "ctcpreply $nick VERSION",
    "did -a setup 2",
    "dialog -m setup setup",
    "splay -w ding.wav",
    "beep 2",
    "titlebar",
    "whois",
    "query",
    "away",
    "ignore -u60",
    "auser 10",
    "rlevel 10",
    "!echo -a",
    "/echo -a",
    "raw -q",
    ".msg NickServ IDENTIFY",
    "write log.txt",
    "remini settings.ini",
};

static const char *const plain_words[] = {
    "Auto-join",
    "is",
    "now",
    "enabled",
    "disabled",
    "for",
    "seconds",
    "minutes",
    "nickname",
    "Connecting",
    "server...",
    "Welcome",
    "message",
    "received",
    "from",
    "last",
    "seen",
    "ago",
    "***",
    "Usage:",
    "<nick>",
    "[reason]",
    "Settings",
    "saved.",
    "Unknown",
    "command",
    "with",
    "please",
    "wait",
    "before",
    "trying",
    "again",
    "flood",
    "protection",
    "triggered",
    "on",
    "Hello",
    "welcome",
    "to",
    "the",
    "channel",
    "please",
    "read",
    "topic",
    "ok",
    "done",
    "error:",
    "-",
    "*",
    "#help",
    "[info]",
    "(away)",
    "you",
    "have",
    "been",
    "kicked",
    "for",
    "flooding",
    "x",
    "a",
    "b",
    "ON",
    "off",
    "aprés",
    "caf\xE9",
    "\x02bold\x02",
    ("\x03"
     "4red"),
    "1,2",
    "100%",
    "&",
    "&&&",
    "a:b",
    "c,d",
    "e=f",
    "!",
    "!!",
    "don't",
    "\"quoted\"",
    "{x}",
    "|x|",
};

static const char *const simple_idents[] = {
    "$nick",   "$chan", "$me",          "$1",       "$2",      "$1-",     "$2-",      "$$1",
    "$null",   "$true", "$false",       "$v1",      "$v2",     "$ctime",  "$ticks",   "$network",
    "$server", "$site", "$fulladdress", "$numeric", "$target", "$active", "$mircdir", "$scriptdir",
    "$cr",     "$lf",   "$crlf",        "$result",  "$did",    "$dname",  "$devent",  "$rawmsg",
    "$+",      "$0",    "$#",           "$!",       "$*",
};

static const char *const call_idents[] = {
    "$left",    "$right",    "$mid",    "$len",     "$upper",    "$lower",    "$replace", "$iif",     "$calc",
    "$gettok",  "$numtok",   "$addtok", "$remtok",  "$istok",    "$rand",     "$asctime", "$readini", "$hget",
    "$nick",    "$chr",      "$asc",    "$address", "$mask",     "$strip",    "$round",   "$abs",     "$isid",
    "$iif",     "$regsubex", "$base",   "$time",    "$date",     "$duration", "$str",     "$pos",     "$IIF",
    "$sorttok", "$wildtok",  "$ini",    "$isfile",  "$findfile", "$sock",     "$comchan",
};

static const char *const variables[] = {
    "%i", "%n",      "%count",          "%name", "%tmp",   "%nick", "%chan", "%msg", "%x",
    "%y", "%flood.", "%seen. $+ $nick", "%away", "%total", "%list", "%a",    "%b",   "%c",
    "%%", "%",
};

// Real-shaped text: words of messages and help texts, and a few words with
// accents in the file's encoding.
static const char *const real_words[] = {
    "the",      "you",      "is",       "to",     "a",      "of",      "and",     "for",        "in",
    "on",       "not",      "are",      "has",    "been",   "your",    "this",    "with",       "from",
    "now",      "channel",  "nick",     "user",   "users",  "server",  "away",    "back",       "message",
    "messages", "Usage:",   "Error:",   "Please", "enter",  "a",       "valid",   "number",     "seconds",
    "minutes",  "joined",   "left",     "kicked", "banned", "by",      "reason",  "Reason:",    "Done.",
    "enabled",  "disabled", "Settings", "saved",  "loaded", "version", "script",  "protection", "flood",
    "detected", "-",        "*",        "**",     "***",    "<nick>",  "[#chan]", "=",          "1",
    "2",        "10",       "60",       "100",    "ON",     "OFF",     "on",      "off",        "yes",
    "no",       "hola",     "que",      "de",     "el",     "canal",   "usuario", "bienvenido", "para",
};
static const char *const words_8bit[] = {
    "caf\xE9",
    "se\xF1or",
    "d\xE9j\xE0",
    "\xBFQu\xE9?",
    "ma\xF1"
    "ana",
    "f\xFCr",
    "\xA9",
    "\xBB",
    "\xAB",
    "\xB7",
    "ol\xE1",
    "voc\xEA",
};
static const char *const words_utf8[] = {
    "caf\xC3\xA9",
    "se\xC3\xB1or",
    "d\xC3\xA9j\xC3\xA0",
    "\xC2\xBFQu\xC3\xA9?",
    "ma\xC3\xB1"
    "ana",
    "f\xC3\xBCr",
    "\xC2\xA9",
    "\xE2\x80\xA2",
    "\xE2\x96\xBA",
    "\xE2\x94\x80\xE2\x94\x80",
    "\xF0\x9F\x98\x80",
    "ol\xC3\xA1",
    "voc\xC3\xAA",
};

static const char *const windows[] = {"@log", "@status", "@Seen", "@debug", "@", "@x"};

static const char *const operators[] = {
    "==",   "!=",    "<",        ">",     "<=",      ">=",      "===", "isin", "iswm", "isop",  "isvoice",
    "ison", "isnum", "isletter", "!isin", "isalnum", "isupper", "//",  "\\\\", "&",    "isban",
};

static const char *const flow_words[] = {"halt",     "haltdef",  "return", "return $true",
                                         "continue", "goto end", ":end"};
static const char *const numerics[] = {"366", "311", "*", "001", "433", "352,315", "PRIVMSG"};
static const char *const ctcp_words[] = {"VERSION", "PING", "TIME", "*", "FINGER", "DCC"};

static const char *const events[] = {
    "TEXT", "ACTION",  "NOTICE",     "JOIN",     "PART",     "QUIT", "NICK",   "KICK",    "OP",
    "DEOP", "CONNECT", "DISCONNECT", "START",    "EXIT",     "OPEN", "INPUT",  "SNOTICE", "TOPIC",
    "MODE", "BAN",     "DIALOG",     "SOCKREAD", "SOCKOPEN", "LOAD", "UNLOAD", "INVITE",  "CLOSE",
};

static const char *const levels[] = {"*", "1", "10", "me:*", "^*", "!*", "@*", "me:1", "+5", "&*", "50"};

static const char *const locations[] = {"#", "*", "?", "#help,#chat", "@", "#mirc", "=", "!"};

static const char *const texts[] = {"*",     "!seen *",         "hi*", "*password*", "!help",
                                    "$me *", "$($+(*,$me,*),2)"};

static const char *const names[] = {
    "greet", "seen", "away", "autojoin", "flood",  "kb", "op",  "uptime", "np",    "calc",
    "setup", "log",  "info", "_tmp",     "Greet2", "f1", "sF3", "about",  "clone", "notify",
};

static const char *const menu_targets[] = {"nicklist", "channel", "query",         "status",
                                           "menubar",  "@log",    "nicklist,query"};

static const char *const menu_labels[] = {
    "Whois",
    "Ping",
    "Version",
    "Op",
    "Deop",
    "Kick",
    "Ban",
    "Slap",
    "Info",
    "Settings",
    "Join #help",
    "$iif($me isop #,Deop,Op)",
    "Away ( $+ %away $+ )",
    "Clear",
    "Quit",
};

static const char *const dialog_controls[] = {
    "button \"OK\", 1, 10 80 40 12, ok",  "button \"Cancel\", 2, 60 80 40 12, cancel",
    "edit \"\", 3, 10 10 180 12, autohs", "text \"Name:\", 4, 10 2 50 8",
    "check \"Enabled\", 5, 10 30 50 10",  "radio \"One\", 6, 10 45 40 10, group",
    "list 7, 100 30 90 40, sort",         "combo 8, 10 60 80 50, drop",
    "box \"Options\", 9, 5 25 190 50",    "icon 10, 150 2 32 32, $mircexe",
    "tab \"General\", 11, 2 2 196 96",
};

// Line ends. A stray one replaces the CR LF with LF, a lone CR, or puts a NUL
// in front of it; the rest are CR LF.
static void line_end(t_gen *g) {
  if (g->real && g->real->lf_only) {
    *g->out += '\n';
    return;
  }
  if (g->stray > 0 && below(g, 1000) < g->stray) {
    switch (below(g, 4)) {
      case 0:
        *g->out += '\n';
        return;
      case 1:
        *g->out += '\r';
        return;
      case 2:
        *g->out += '\0';
        break;
      default:
        *g->out += "\r\r\n";
        return;
    }
  }
  *g->out += "\r\n";
}

static void put_indent(t_gen *g) {
  if (chance(g, 3)) {
    *g->out += '\t';  // a tab belongs to the token that follows it
    return;
  }
  g->out->append((std::size_t)(2 * g->indent), ' ');
}

static void put(t_gen *g, const char *s) { *g->out += s; }
static void sp(t_gen *g) { *g->out += ' '; }

// A word of text, in real-shaped scripts now and then with accents in the
// file's encoding or wrapped in IRC control codes (colour, bold, underline,
// reverse, reset).
static void word(t_gen *g) {
  const t_gen_real *r = g->real;
  if (!r) {
    put(g, PICK(g, plain_words));
    return;
  }
  if (r->encoding != GEN_ASCII && (g->marks_due || chance(g, 2))) {
    g->marks_due = 0;
    put(g, r->encoding == GEN_UTF8 ? PICK(g, words_utf8) : PICK(g, words_8bit));
    return;
  }
  if (!r->controls || !chance(g, 8)) {
    put(g, PICK(g, real_words));
    return;
  }
  const char *w = PICK(g, real_words);
  switch (below(g, 5)) {
    case 0:
      *g->out += '\x02', put(g, w), *g->out += '\x02';
      break;
    case 1:
      *g->out += '\x03';
      *g->out += std::to_string(below(g, 16));
      if (chance(g, 30)) *g->out += ',' + std::to_string(below(g, 16));
      put(g, w);
      *g->out += '\x03';
      break;
    case 2:
      *g->out += '\x1F', put(g, w), *g->out += '\x1F';
      break;
    case 3:
      *g->out += '\x16', put(g, w), *g->out += '\x16';
      break;
    default:
      put(g, w), *g->out += '\x0F';
      break;
  }
}

static void value(t_gen *g, int depth);

// An identifier with an argument list, arguments nested up to depth.
static void call(t_gen *g, int depth) {
  put(g, PICK(g, call_idents));
  *g->out += '(';
  int n = 1 + below(g, 3);
  for (int k = 0; k < n; k++) {
    if (k) *g->out += chance(g, 85) ? "," : ", ";
    if (depth > 0 && chance(g, 40))
      value(g, depth - 1);
    else if (chance(g, 50))
      *g->out += std::to_string(below(g, 100));
    else
      word(g);
  }
  if (chance(g, 2) && !g->real) return;  // an unclosed list now and then
  *g->out += ')';
}

// A value: identifier, call, variable, window or plain word.
// Real-shaped scripts call identifiers with argument lists twice as often.
static void value(t_gen *g, int depth) {
  int k = below(g, 100);
  static const int classic[] = {24, 36, 49, 53}, real[] = {RV_SIMPLE, RV_CALL, RV_VAR, RV_WINDOW};
  const int *cut = g->real ? real : classic;
  if (k < cut[0])
    put(g, PICK(g, simple_idents));
  else if (k < cut[1])
    call(g, depth);
  else if (k < cut[2])
    put(g, PICK(g, variables));
  else if (k < cut[3])
    put(g, PICK(g, windows));
  else
    word(g);
}

// The number of arguments of a command: up to max, and in real-shaped
// scripts a long tail (a few lines of hundreds of bytes).
static int argument_count(t_gen *g, int max) {
  int n = below(g, max + 1);
  if (!g->real) return n;
  if (chance(g, RA_MORE)) n += 1 + below(g, RA_MORE_N);
  if (chance(g, RA_LONG)) n += below(g, RA_LONG_N);
  if (below(g, 1000) < RA_HUGE) n += below(g, RA_HUGE_N);
  return n;
}

static void arguments(t_gen *g, int max) {
  int n = argument_count(g, max);
  for (int k = 0; k < n; k++) {
    sp(g);
    if (chance(g, 5)) {
      put(g, "$+");
      sp(g);
    }
    value(g, 3);
  }
}

// "$&" at the end of a line: the command goes on on the next line.
static void continuation(t_gen *g) {
  put(g, " $&");
  line_end(g);
  put_indent(g);
  put(g, "  ");
}

static void command(t_gen *g) {
  if (chance(g, 8)) {
    put(g, "var ");
    int n = 1 + below(g, 3);
    for (int k = 0; k < n; k++) {
      if (k) put(g, chance(g, 70) ? "," : ", ");
      put(g, PICK(g, variables));
      if (chance(g, 80)) {
        put(g, chance(g, 80) ? " = " : " ");
        value(g, 2);
      }
    }
    return;
  }
  put(g, PICK(g, commands));
  arguments(g, 4);
  if (chance(g, 4)) {
    continuation(g);
    value(g, 2);
  }
  if (chance(g, 6)) {
    put(g, " | ");
    put(g, PICK(g, commands));
    arguments(g, 2);
  }
}

static void operand(t_gen *g) {
  if (chance(g, 10)) *g->out += '!';
  value(g, 2);
}

static void comparison(t_gen *g) {
  operand(g);
  if (chance(g, 75)) {
    sp(g);
    put(g, PICK(g, operators));
    sp(g);
    operand(g);
  }
}

// A condition after if, elseif or while: bracketed or bare, with combinators.
static void condition(t_gen *g) {
  int form = below(g, 6);
  if (form == 0) {  // bare
    comparison(g);
    return;
  }
  if (form == 1) {  // combinator inside one pair
    put(g, "(");
    comparison(g);
    put(g, chance(g, 50) ? " && " : " || ");
    comparison(g);
    put(g, ")");
    return;
  }
  int doubled = chance(g, 10);
  put(g, doubled ? "((" : "(");
  comparison(g);
  put(g, doubled ? "))" : ")");
  int more = chance(g, 30) ? 1 + below(g, 2) : 0;
  for (int k = 0; k < more; k++) {
    if (chance(g, 10)) continuation(g);
    put(g, chance(g, 50) ? " && (" : " || (");
    comparison(g);
    put(g, ")");
  }
}

static void body(t_gen *g, int depth);

// A "{" alone on the rest of the line, opening a block.
static void brace_line(t_gen *g) {
  put(g, "{");
  line_end(g);
  g->indent++;
}

static void open_block(t_gen *g) {
  put(g, " {");
  if (chance(g, 5)) put(g, " ; block");
  line_end(g);
  g->indent++;
}

static void close_block(t_gen *g) {
  g->indent--;
  put_indent(g);
  put(g, "}");
  line_end(g);
}

// One statement of a body, on one or more lines.
// A comment line of a few words: "; " or "rem ".
static void comment_text(t_gen *g) {
  put(g, chance(g, 90) ? "; " : "rem ");
  int n = 2 + below(g, RC_WORDS);
  for (int k = 0; k < n; k++) {
    if (k) sp(g);
    word(g);
  }
}

static void statement(t_gen *g, int depth) {
  put_indent(g);
  if (g->real && g->real->comments && chance(g, RC_LINE)) {
    comment_text(g);
    line_end(g);
    return;
  }
  int kind = below(g, 20);
  if (depth <= 0 && kind < 8) kind = 8 + below(g, 12);
  if (kind == 8 && g->real && !g->real->comments) kind = 10;
  switch (kind) {
    case 0:
    case 1:
    case 2: {  // if / elseif / else with a braced body
      put(g, chance(g, 90) ? "if " : "IF ");
      condition(g);
      open_block(g);
      body(g, depth - 1);
      close_block(g);
      if (chance(g, 40)) {
        put_indent(g);
        put(g, "elseif ");
        condition(g);
        open_block(g);
        body(g, depth - 1);
        close_block(g);
      }
      if (chance(g, 40)) {
        put_indent(g);
        put(g, "else");
        open_block(g);
        body(g, depth - 1);
        close_block(g);
      }
      return;
    }
    case 3:
    case 4:  // one-line if with its command
      put(g, "if ");
      condition(g);
      sp(g);
      if (chance(g, 20))
        put(g, chance(g, 50) ? "halt" : "return");
      else
        command(g);
      break;
    case 5: {  // while loop
      put(g, "while ");
      condition(g);
      open_block(g);
      body(g, depth - 1);
      put_indent(g);
      put(g, "inc %i");
      line_end(g);
      close_block(g);
      return;
    }
    case 6:  // braces and pipes on one line
      put(g, "if ");
      condition(g);
      put(g, " { ");
      command(g);
      put(g, " | ");
      command(g);
      put(g, " }");
      break;
    case 7:  // goto label loop
      put(g, ":loop");
      line_end(g);
      put_indent(g);
      put(g, "inc %i");
      line_end(g);
      put_indent(g);
      put(g, "if (%i < 10) goto loop");
      break;
    case 8:
      put(g, chance(g, 70) ? "; " : "rem ");
      word(g);
      sp(g);
      word(g);
      if (chance(g, 20)) put(g, " | echo -a not a command");
      break;
    case 9:
      put(g, PICK(g, flow_words));
      break;
    default:
      command(g);
      if (chance(g, 5)) put(g, " ; trailing words");
      break;
  }
  line_end(g);
}

static void body(t_gen *g, int depth) {
  int n = 1 + below(g, 5);
  for (int k = 0; k < n; k++) statement(g, depth);
}

static void alias_def(t_gen *g) {
  put(g, chance(g, 90) ? "alias " : "ALIAS ");
  if (chance(g, 30)) put(g, "-l ");
  put(g, PICK(g, names));
  if (chance(g, 20)) {  // one-line alias
    sp(g);
    command(g);
    line_end(g);
    return;
  }
  if (chance(g, 10)) {  // brace on the next line
    line_end(g);
    brace_line(g);
  } else {
    open_block(g);
  }
  body(g, 3);
  close_block(g);
}

// on LEVEL:EVENT:...: with a one-line command or a braced body.
static void event_def(t_gen *g) {
  put(g, "on ");
  put(g, PICK(g, levels));
  *g->out += ':';
  const char *ev = PICK(g, events);
  put(g, ev);
  *g->out += ':';
  if (!std::strcmp(ev, "TEXT") || !std::strcmp(ev, "ACTION") || !std::strcmp(ev, "NOTICE")) {
    put(g, PICK(g, texts));
    *g->out += ':';
  }
  if (!std::strcmp(ev, "DIALOG"))
    put(g, "setup:sclick:1:");
  else if (std::strcmp(ev, "START") && std::strcmp(ev, "CONNECT") && std::strcmp(ev, "LOAD"))
    put(g, PICK(g, locations)), *g->out += ':';
  if (chance(g, 35)) {
    command(g);
    line_end(g);
    return;
  }
  if (chance(g, 8)) line_end(g);  // the header's ':' ends the line, the brace comes next
  brace_line(g);
  body(g, 3);
  close_block(g);
}

static void raw_def(t_gen *g) {
  put(g, "raw ");
  put(g, PICK(g, numerics));
  put(g, ":");
  put(g, PICK(g, texts));
  put(g, ":");
  if (chance(g, 40)) {
    command(g);
    if (chance(g, 30)) put(g, " | haltdef");
    line_end(g);
    return;
  }
  brace_line(g);
  body(g, 2);
  close_block(g);
}

static void ctcp_def(t_gen *g) {
  put(g, "ctcp ");
  put(g, PICK(g, levels));
  put(g, ":");
  put(g, PICK(g, ctcp_words));
  put(g, ":");
  put(g, PICK(g, locations));
  put(g, ":");
  if (chance(g, 50)) {
    put(g, "ctcpreply $nick VERSION my script $version | halt");
    line_end(g);
    return;
  }
  brace_line(g);
  body(g, 2);
  close_block(g);
}

// A menu with labels, dotted submenu items and separators.
static void menu_def(t_gen *g) {
  put(g, "menu ");
  put(g, PICK(g, menu_targets));
  open_block(g);
  int n = 2 + below(g, 6);
  int dots = 0;
  for (int k = 0; k < n; k++) {
    put_indent(g);
    if (chance(g, 10)) {
      put(g, "-");
      line_end(g);
      continue;
    }
    dots = chance(g, 50) ? 0 : (dots < 3 ? dots + below(g, 2) : 1);
    g->out->append((std::size_t)dots, '.');
    put(g, PICK(g, menu_labels));
    if (chance(g, 15)) {  // a submenu title: no command
      line_end(g);
      dots++;
      continue;
    }
    put(g, ":");
    if (chance(g, g->real ? RM_BLOCK : 15)) {
      brace_line(g);
      body(g, 1);
      close_block(g);
      continue;
    }
    command(g);
    line_end(g);
  }
  close_block(g);
}

static void dialog_def(t_gen *g) {
  put(g, "dialog ");
  if (chance(g, 40)) put(g, "-l ");
  put(g, PICK(g, names));
  open_block(g);
  put_indent(g);
  put(g, "title \"Settings - ");
  put(g, PICK(g, names));
  put(g, "\"");
  line_end(g);
  put_indent(g);
  put(g, "size -1 -1 200 100");
  line_end(g);
  put_indent(g);
  put(g, "option dbu");
  line_end(g);
  int n = 1 + below(g, 6);
  for (int k = 0; k < n; k++) {
    put_indent(g);
    put(g, PICK(g, dialog_controls));
    line_end(g);
  }
  close_block(g);
}

// A header of comment lines, or a /* */ block (which the colouring does not
// know: its text is coloured as code).
static void real_comment_block(t_gen *g) {
  int n = 1 + below(g, 6);
  int slashed = chance(g, 4);
  if (slashed) put(g, "/*"), line_end(g);
  for (int k = 0; k < n; k++) {
    if (slashed) {
      int w = 1 + below(g, 8);
      for (int m = 0; m < w; m++) {
        if (m) sp(g);
        word(g);
      }
    } else if (chance(g, 25)) {
      put(g, ";----------------------------------------");
    } else {
      comment_text(g);
    }
    line_end(g);
  }
  if (slashed) put(g, "*/"), line_end(g);
}

static void comment_block(t_gen *g) {
  if (g->real) {
    real_comment_block(g);
    return;
  }
  switch (below(g, 3)) {
    case 0:
      put(g, ";; ");
      put(g, PICK(g, names));
      put(g, ".mrc -- v1.");
      *g->out += std::to_string(below(g, 10));
      break;
    case 1:
      put(g, "REM ");
      word(g);
      put(g, " | alias not a definition");
      break;
    default:
      put(g, "; ---------------------------------------------------------");
  }
  line_end(g);
}

static void definition(t_gen *g) {
  int k = below(g, 100);
  if (k < 30)
    alias_def(g);
  else if (k < 55)
    event_def(g);
  else if (k < 63)
    raw_def(g);
  else if (k < 68)
    ctcp_def(g);
  else if (k < 80)
    menu_def(g);
  else if (k < 86)
    dialog_def(g);
  else if (g->real && !g->real->comments)
    alias_def(g);
  else
    comment_block(g);
  if (chance(g, g->real ? RB_BLANK : 40)) line_end(g);  // a blank line between definitions
}

static void generate(std::string *out, const t_gen_opts *opts, const t_gen_real *real) {
  t_gen g;
  g.rng = opts->seed;
  g.out = out;
  g.stray = opts->stray;
  g.indent = 0;
  g.real = real;
  std::size_t start = out->size();
  out->reserve(start + opts->size + 4096);
  if (real && real->bom) {
    // Nine real scripts in ten that have the mark start with a definition
    // right after it; the others with a comment or a blank line.
    put(&g, "\xEF\xBB\xBF");
    if (!chance(&g, 90)) {
      if (real->comments) comment_text(&g);
      line_end(&g);
    }
  }
  g.marks_due = real ? real->encoding != GEN_ASCII : 0;
  while (out->size() - start < opts->size) {
    g.indent = 0;
    definition(&g);
  }
  // Cut to the size asked for, without splitting a CR LF into a lone CR.
  if (opts->size > 0 && (*out)[start + opts->size - 1] == '\r' && out->size() > start + opts->size &&
      (*out)[start + opts->size] == '\n')
    (*out)[start + opts->size - 1] = ' ';
  out->resize(start + opts->size);
}

void gen_script(std::string *out, const t_gen_opts *opts) { generate(out, opts, nullptr); }

void gen_real_script(std::string *out, const t_gen_opts *opts, const t_gen_real *real) {
  static const t_gen_real large = {GEN_UTF8, 0, 0, 1, 1};
  generate(out, opts, real ? real : &large);
}

// File sizes of real scripts at the quantiles 0, 1/4, 1/2, 3/4, 9/10 and 1;
// between two of them a size is drawn evenly on a log scale.
static std::size_t real_size_at(double u) {
  static const double q[] = {0, 0.25, 0.5, 0.75, 0.9, 1};
  static const double bytes[] = {94, 1126, 2867, 10138, 23552, 277504};
  int k = 0;
  while (k < 4 && u >= q[k + 1]) k++;
  double t = (u - q[k]) / (q[k + 1] - q[k]);
  return (std::size_t)std::exp(std::log(bytes[k]) + t * (std::log(bytes[k + 1]) - std::log(bytes[k])));
}

// Each file takes its own slice of the spread, in an order shuffled by the
// seed: a folder of any count has the quantiles of real scripts, where
// sizes drawn one by one would miss them by chance (by 15% at the upper
// quartile for a few hundred files).
std::vector<std::size_t> gen_real_sizes(std::uint64_t seed, std::size_t count) {
  std::vector<std::size_t> slot(count);
  for (std::size_t k = 0; k < count; k++) slot[k] = k;
  t_gen g = {seed ^ 0x5EED5123u, nullptr, 0, 0, nullptr, 0};
  for (std::size_t k = count; k > 1; k--) std::swap(slot[k - 1], slot[next64(&g) % k]);
  std::vector<std::size_t> sizes(count);
  for (std::size_t k = 0; k < count; k++) sizes[k] = real_size_at(((double)slot[k] + 0.5) / (double)count);
  return sizes;
}

// Shares of real scripts: 26% ASCII, 27% 8-bit, 47% UTF-8 of which 70% with
// a byte-order mark (a third of all files); 31% of files with LF-only line
// ends, more often the large ones (half of all lines); control codes in three
// files of four (a few small ones have no word to carry them); comment lines
// in 55%, more often the large ones.
void gen_real_file(std::uint64_t seed, std::size_t size, t_gen_real *real) {
  t_gen g = {seed ^ 0xF11E5EEDu, nullptr, 0, 0, nullptr, 0};
  int e = below(&g, 100);
  real->encoding = e < 26 ? GEN_ASCII : e < 53 ? GEN_8BIT : GEN_UTF8;
  real->bom = real->encoding == GEN_UTF8 && chance(&g, 70);
  real->lf_only = chance(&g, size >= 10138 ? 54 : 24);
  real->controls = chance(&g, 80);
  real->comments = chance(&g, size >= 10138 ? 93 : 55);
}
