// The Kelvara library: colour a script with the engine, and read back the
// category of each byte and the control it painted as runs of equal format.
//
//   using namespace kelvara;                 // every name below is in it
//   std::string text;                        // kelvara/load.h
//   load_script("a.mrc", &text);
//   t_richedit re;                           // kelvara/richedit.h
//   richedit_init(&re);
//   wm_settext(&re, text.c_str());
//   t_colour_run run;                        // kelvara/run.h
//   run.control = &re;
//   std::vector<unsigned char> cat(text.size());
//   colour_script(&run, text.data(), (int)text.size(), cat.data());   // kelvara/colouring.h
//   for (const t_run &r : richedit_runs(&re)) ...   // kelvara/runs.h
#pragma once

#include "kelvara/categories.h"
#include "kelvara/colouring.h"
#include "kelvara/colours.h"
#include "kelvara/incremental.h"
#include "kelvara/load.h"
#include "kelvara/richedit.h"
#include "kelvara/run.h"
#include "kelvara/runs.h"
#include "kelvara/textcodec.h"
#include "kelvara/version.h"

namespace kelvara {

}  // namespace kelvara
