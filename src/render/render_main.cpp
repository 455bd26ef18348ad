/*
 * Runs the start-up step on the arguments, then returns the renderer's exit code.
 */
#include "platform/program_start.h"
#include "render/render.h"

int main(int argc, char **argv) {
  kelvara::start_program(&argc, &argv);
  return kelvara::render_main(argc, argv);
}
