# The engine's sources, relative to the tree's root: one list for the
# native library and the WebAssembly module (web/wasm).
set(KELVARA_ENGINE_SOURCES
  src/engine/tables.cpp
  src/engine/predicates.cpp
  src/engine/entry.cpp
  src/engine/scanner.cpp
  src/engine/classifier.cpp
  src/engine/blocks.cpp
  src/engine/colortext.cpp
  src/engine/trace.cpp
  src/engine/table_formats.cpp
  src/engine/incremental.cpp
  src/engine/colouring.cpp
)
