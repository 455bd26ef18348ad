// Nearest palette entries for terminals and IRC clients that cannot show
// any colour. The measure is the squared distance between the red, green
// and blue values (0 to 255 each); on a tie the lower entry wins.
#include "writers/writers.h"

namespace kelvara {

namespace {

typedef struct s_rgb {
  int r, g, b;
} t_rgb;

static t_rgb rgb_of(COLORREF c) { return {(int)(c & 0xFF), (int)((c >> 8) & 0xFF), (int)((c >> 16) & 0xFF)}; }

static int distance(t_rgb a, t_rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

// The index of the entry of table[0, n) nearest to c.
static int nearest_of(const t_rgb *table, int n, COLORREF c) {
  t_rgb want = rgb_of(c);
  int best = 0;
  for (int k = 1; k < n; k++)
    if (distance(table[k], want) < distance(table[best], want)) best = k;
  return best;
}

// xterm's default values of the 16 basic colours: SGR 30-37 and 90-97.
const t_rgb ansi16[16] = {
    {0, 0, 0},     {205, 0, 0},     {0, 205, 0},     {205, 205, 0},   {0, 0, 238}, {205, 0, 205},
    {0, 205, 205}, {229, 229, 229}, {127, 127, 127}, {255, 0, 0},     {0, 255, 0}, {255, 255, 0},
    {92, 92, 255}, {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

// The 16 standard IRC colours, by code.
const t_rgb irc16[16] = {
    {255, 255, 255}, {0, 0, 0},     {0, 0, 127},     {0, 147, 0},     {255, 0, 0},   {127, 0, 0},
    {156, 0, 156},   {252, 127, 0}, {255, 255, 0},   {0, 252, 0},     {0, 147, 147}, {0, 255, 255},
    {0, 0, 252},     {255, 0, 255}, {127, 127, 127}, {210, 210, 210},
};

// Entries 16 to 255 of the 256-colour palette: a 6x6x6 colour cube, then a
// ramp of 24 greys. Entries 0 to 15 are left out: terminals theme them.
struct t_xterm_table {
  t_rgb rgb[240];
  t_xterm_table() {
    static const int level[6] = {0, 95, 135, 175, 215, 255};
    for (int k = 0; k < 216; k++) rgb[k] = {level[k / 36], level[(k / 6) % 6], level[k % 6]};
    for (int k = 0; k < 24; k++) rgb[216 + k] = {8 + 10 * k, 8 + 10 * k, 8 + 10 * k};
  }
};
const t_xterm_table xterm240;

}  // namespace

int nearest_xterm256(COLORREF c) { return 16 + nearest_of(xterm240.rgb, 240, c); }
int nearest_ansi16(COLORREF c) { return nearest_of(ansi16, 16, c); }
int nearest_irc(COLORREF c) { return nearest_of(irc16, 16, c); }

}  // namespace kelvara
