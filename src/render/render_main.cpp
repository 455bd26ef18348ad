#include "render/render.h"

int main(int argc, char **argv) { return kelvara::render_main(argc, argv); }
