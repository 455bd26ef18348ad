#include "engine/trace.h"
#include "engine/engine.h"

int line_to_tok(char *str, int len) {
  if (!str || len < 0) return -1;  // a size that did not fit: nothing to colour

  t_mse mse;
  mse.i = 0;
  mse.j = 0;
  mse.j_redraw = -1;
  mse.br[0] = 0;
  mse.br[1] = 0;
  mse.br[2] = 0;
  mse.redraw = 0;
  mse.menu = 0;
  mse.nl = 1;
  mse.state = ST_TOP;
  mse.exclif = 0;
  mse.cut = 0;
  mse.var = 0;
  mse.ident = 0;
  mse.save = 0;

  fd = log_open(log_name);  // null when it cannot be created: colour without a log
  line_to_tok1(str, len, &mse);
  return 0;
}
