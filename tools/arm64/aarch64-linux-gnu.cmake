# Cross-compiles for Linux on 64-bit ARM with Debian's GCC for aarch64, against the arm64 builds of
# the system's libraries (Debian's multiarch: /usr/lib/aarch64-linux-gnu), and runs the target's
# programs under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(HALVANE_ARM64_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${HALVANE_ARM64_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${HALVANE_ARM64_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${HALVANE_ARM64_TRIPLE})

# The cross compiler's own root, then the system's, where multiarch keeps the arm64 libraries in
# their own folder; headers are shared between architectures.
set(CMAKE_FIND_ROOT_PATH /usr/${HALVANE_ARM64_TRIPLE} /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# The framework finds its system libraries through pkg-config: the cross wrapper reads the arm64
# ones (an environment setting would not do: the framework clears it for its helper's build).
set(PKG_CONFIG_EXECUTABLE /usr/bin/${HALVANE_ARM64_TRIPLE}-pkg-config)

# Nothing anywhere is contracted into fused multiply-adds (GCC's default for aarch64 in its GNU
# modes would): the engine says so itself, and the code around it keeps its arithmetic as written.
set(CMAKE_C_FLAGS_INIT "-ffp-contract=off")
set(CMAKE_CXX_FLAGS_INIT "-ffp-contract=off")

# The target's programs run under user-mode QEMU with the system's arm64 C library and loader
# (multiarch's libc6:arm64), never the cross compiler's copy in /usr/aarch64-linux-gnu: that one is
# another build of glibc, and a loader of one build beside the other's libc corrupts the thread
# stacks' list (pthread_create then loops forever).
find_program(HALVANE_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${HALVANE_QEMU_AARCH64} -L /)
