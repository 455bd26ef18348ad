# Debian packages built by CPack, one per install component:
#   kelvara-render  the renderer, the pager and pandoc filters (no Qt)
#   kelvara         the desktop viewer with its desktop integration
# Run by tools/package.sh. Library dependencies are found by
# dpkg-shlibdeps from the programs themselves.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvara)
set(CPACK_PACKAGE_VENDOR "The Kelvara developers")
set(CPACK_PACKAGE_CONTACT "The Kelvara developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)

set(CPACK_DEBIAN_RENDER_PACKAGE_NAME kelvara-render)
set(CPACK_DEBIAN_RENDER_DESCRIPTION "colour mIRC scripts for terminals, web pages and documents
 kelvara-render colours an mIRC script with the Kelvara engine and writes
 it as HTML, ANSI terminal text, RTF or runs of colours. The package also
 holds kelvara-lesspipe, an input filter for less, and a pandoc filter for
 code blocks of class mrc. It needs no desktop libraries.")

set(CPACK_DEBIAN_VIEWER_PACKAGE_NAME kelvara)
set(CPACK_DEBIAN_VIEWER_PACKAGE_SECTION text)
# The platform plugins, which Qt only recommends: without them no window opens.
set(CPACK_DEBIAN_VIEWER_PACKAGE_DEPENDS qt6-qpa-plugins)
set(CPACK_DEBIAN_VIEWER_DESCRIPTION "viewer for mIRC scripts with syntax colouring
 Kelvara shows an mIRC script with exact syntax colouring: identifiers,
 variables, window names, commands, labels, definitions, comments, keywords
 and menu items each take a colour of their own. It opens *.mrc files from
 the file manager.")

set(CPACK_COMPONENTS_ALL render)
if(KELVARA_VIEWER)
  list(APPEND CPACK_COMPONENTS_ALL viewer)
endif()

include(CPack)
