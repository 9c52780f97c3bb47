# Cross build for 32-bit Windows (i686) with Debian's mingw-w64: the
# executable that runs on 32-bit and 64-bit Windows alike, and on ARM64
# Windows through its x86 emulation.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TOOLCHAIN_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
# Large-address-aware: 4 GB of address space under 64-bit Windows (and 3 GB
# on 32-bit Windows booted for it) rather than 2 GB, for the largest files.
string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
