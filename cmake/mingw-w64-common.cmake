# What both Windows cross builds share; included by the toolchain files,
# which set TOOLCHAIN_PREFIX and CMAKE_SYSTEM_PROCESSOR first.
#
# Debian's mingw-w64 in its posix threads flavour (so that <thread> and
# <mutex> work), linked statically so that the executable needs no DLL
# beyond Windows' own.
#
# Windows 7 SP1 is the oldest Windows supported: the headers offer no API
# later than 0x0601, and the PE header names 6.1 as the OS and subsystem
# version that the executable needs.
#
# The executables are reproducible: the linker writes no time stamp (the
# PE header's and the export directory's stay 0), and no build or source
# path reaches the object code (-ffile-prefix-map; the build type keeps
# debug information out anyway).
set(CMAKE_SYSTEM_NAME Windows)
find_program(CMAKE_C_COMPILER NAMES ${TOOLCHAIN_PREFIX}-gcc-posix ${TOOLCHAIN_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TOOLCHAIN_PREFIX}-g++-posix ${TOOLCHAIN_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TOOLCHAIN_PREFIX}-windres REQUIRED)
set(CMAKE_FIND_ROOT_PATH /usr/${TOOLCHAIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

set(_kestrova_windows_flags "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_C_FLAGS_INIT "${_kestrova_windows_flags}")
set(CMAKE_CXX_FLAGS_INIT "${_kestrova_windows_flags}")
set(CMAKE_RC_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_EXE_LINKER_FLAGS_INIT
    "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp \
-Wl,--major-os-version,6,--minor-os-version,1 \
-Wl,--major-subsystem-version,6,--minor-subsystem-version,1")
