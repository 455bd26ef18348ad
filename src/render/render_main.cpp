#include "render/render.h"

int main(int argc, char **argv) { return render_main(argc, argv); }
