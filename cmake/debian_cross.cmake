# A cross build with Debian's cross compilers for CROSS_TRIPLE (e.g. aarch64-linux-gnu), whose
# programs run under qemu-user for CROSS_PROCESSOR. Included by the toolchain file of each target.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CROSS_TRIPLE}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
# Headers are looked for under the target's root first, then on the host, where the header-only
# libraries are (see below).
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The header-only libraries (CLI11, nlohmann-json, Boost, fast_float) are the host's, in
# /usr/include, which the cross compiler does not search. Searched after the target's own
# directories, so that the target's C and C++ library headers always win.
set(CMAKE_C_FLAGS_INIT "-idirafter /usr/include")
set(CMAKE_CXX_FLAGS_INIT "-idirafter /usr/include")

# Static programs need neither the target's loader nor its libraries at run time, so qemu runs
# them as they are, also when one program starts another through the shell.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-${CROSS_PROCESSOR})
