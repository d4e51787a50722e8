# Cross build for aarch64 with Debian's aarch64-linux-gnu cross compilers, run under qemu-user.
set(CROSS_TRIPLE aarch64-linux-gnu)
set(CROSS_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
