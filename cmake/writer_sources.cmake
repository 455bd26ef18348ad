# The document writers' sources, relative to the tree's root, for the
# native library and the WebAssembly module (web/wasm): every .cpp file of
# src/writers, so that a new output kind's writer is built with no line
# added here (see docs/adding-an-output-kind.md).
file(GLOB KELVARA_WRITER_SOURCES RELATIVE "${CMAKE_CURRENT_LIST_DIR}/.." CONFIGURE_DEPENDS
  "${CMAKE_CURRENT_LIST_DIR}/../src/writers/*.cpp")
