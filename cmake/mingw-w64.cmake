# Cross-builds the command line for 64-bit Windows with MinGW-w64 (the posix
# thread model, for std::thread), on Debian:
#   cmake -S . -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
#         -DORVANDEL_BUILD_UI=OFF -DORVANDEL_BUILD_PLOT=OFF
# The programs are linked statically, so that they need nothing but the
# system's own DLLs, and run under Wine: ctest starts each test program
# through the emulator below.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CLI11 and nlohmann-json are header-only: the build machine's CMake files
# serve, though they lie outside the cross search path. GoogleTest has no
# Windows build on Debian: the tests build it from its sources.
set(CLI11_DIR /usr/share/cmake/CLI11 CACHE PATH "CLI11's CMake files")
set(nlohmann_json_DIR /usr/share/cmake/nlohmann_json CACHE PATH "nlohmann-json's CMake files")
set(ORVANDEL_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, built with the tests")

# Static C and C++ runtimes and threads: the .exe needs only KERNEL32, msvcrt
# and the other system DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Test programs run under Wine, through a script that starts a program again
# when Wine failed to start it at all.
find_program(ORVANDEL_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ORVANDEL_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tools/wine-run.sh)
endif()
