# Cross-building the command-line programs for 64-bit Windows with Debian's
# mingw-w64 (the posix threads flavour, g++-mingw-w64-x86-64-posix):
#   cmake --preset windows        (or -DCMAKE_TOOLCHAIN_FILE=this file)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KELVARA_MINGW_PREFIX x86_64-w64-mingw32)
find_program(CMAKE_CXX_COMPILER NAMES ${KELVARA_MINGW_PREFIX}-g++-posix REQUIRED)
find_program(CMAKE_C_COMPILER NAMES ${KELVARA_MINGW_PREFIX}-gcc-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KELVARA_MINGW_PREFIX}-windres REQUIRED)
# The archiver and indexer that read the link-time optimiser's objects.
find_program(CMAKE_AR NAMES ${KELVARA_MINGW_PREFIX}-gcc-ar-posix ${KELVARA_MINGW_PREFIX}-gcc-ar REQUIRED)
find_program(CMAKE_RANLIB NAMES ${KELVARA_MINGW_PREFIX}-gcc-ranlib-posix ${KELVARA_MINGW_PREFIX}-gcc-ranlib REQUIRED)

# Libraries and headers of the target only; programs (Python, Node, Wine)
# from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${KELVARA_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Each .exe runs alone: the C and C++ runtimes and the threads library
# linked in, no DLL beside it but the system's own.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The programs run under Wine on the build machine (tests, benchmarks).
find_program(CMAKE_CROSSCOMPILING_EMULATOR NAMES wine64 wine)
