# Debian packages built by CPack, one per install component:
#   kelvara-render  the renderer, the pager and pandoc filters (no Qt)
#   kelvara         the desktop viewer with its desktop integration
#   python3-kelvara the Python module with the Pygments lexer and style
#   libkelvara-dev  the libraries, their headers and CMake package file
# Run by tools/package.sh, which configures with the prefix /usr. Library
# dependencies are found by dpkg-shlibdeps from the programs themselves.
# The descriptions are written without the control file's leading space:
# CPack puts one before each line (and " ." for an empty one), so that
# package tools show them as paragraphs.

# On Windows instead, one zip of the render component: kelvara-render.exe,
# kelvara-lsp.exe, README.md, LICENSE.txt, docs/windows.md,
# docs/renderer.md and docs/editors.md, and the web viewer's kelvara.html
# (tools/windows.sh zip).
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME kelvara)
  set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
  set(CPACK_PACKAGE_FILE_NAME "kelvara-${PROJECT_VERSION}-win64")
  set(CPACK_STRIP_FILES ON)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_COMPONENTS_ALL render)
  include(CPack)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvara)
set(CPACK_PACKAGE_VENDOR "The Kelvara developers")
set(CPACK_PACKAGE_CONTACT "The Kelvara developers <kelvara@example.org>")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)

set(CPACK_DEBIAN_RENDER_PACKAGE_NAME kelvara-render)
set(CPACK_DEBIAN_RENDER_PACKAGE_SECTION text)
set(CPACK_DEBIAN_RENDER_DESCRIPTION "colour mIRC scripts for terminals, web pages and documents
kelvara-render colours an mIRC script with the Kelvara engine and writes
it as HTML, ANSI terminal text, RTF or runs of colours. The package also
holds kelvara-lesspipe, an input filter for less, a pandoc filter for
code blocks of class mrc, and kelvara-lsp, a language server that gives
editors the engine's exact colours, a map of the script and brace
warnings. It needs no desktop libraries.")

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME kelvara)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION text)
# The platform plugins, which Qt only recommends: without them no window opens.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "viewer for mIRC scripts with syntax colouring
Kelvara shows an mIRC script with exact syntax colouring: identifiers,
variables, window names, commands, labels, definitions, comments, keywords
and menu items each take a colour of their own. It opens *.mrc files from
the file manager.")

set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-kelvara)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${KELVARA_PYTHON_DEPENDS}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_EXTRA "${KELVARA_PYTHON_PRERM}")
set(CPACK_DEBIAN_PYTHON_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_PYTHON_DESCRIPTION "Kelvara colouring engine for Python, with a Pygments lexer for mIRC scripts
The module kelvara colours mIRC scripts with the Kelvara engine. Its
Pygments lexer (names mrc and mirc, files *.mrc) gives each colour
category of the engine a token type of its own, so that every Pygments
style applies, in Python-Markdown, MkDocs, Sphinx and pygmentize; the
style kelvara has the engine's own colours.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libkelvara-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_DESCRIPTION "Kelvara colouring engine for mIRC scripts (static libraries and headers)
The engine, the model of the text control it paints and the text
handling of Kelvara, as static libraries with their headers and a CMake
package file: find_package(Kelvara) gives Kelvara::engine,
Kelvara::control and Kelvara::text.")
# Optimised builds compile these libraries for the link-time optimiser:
# their archives also hold machine code, so that programs built without it,
# or by another compiler, link them.
if(CMAKE_INTERPROCEDURAL_OPTIMIZATION AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  foreach(lib kelvara_platform kelvara_text kelvara_control kelvara_engine)
    target_compile_options(${lib} PRIVATE -ffat-lto-objects)
  endforeach()
endif()

set(CPACK_COMPONENTS_ALL render dev)
if(KELVARA_VIEWER)
  list(APPEND CPACK_COMPONENTS_ALL viewer)
endif()
if(TARGET kelvara_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()

include(CPack)
