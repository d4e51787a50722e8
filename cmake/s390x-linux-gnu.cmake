# Cross build for s390x with Debian's s390x-linux-gnu cross compilers, run under qemu-user.
set(CROSS_TRIPLE s390x-linux-gnu)
set(CROSS_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian_cross.cmake)
