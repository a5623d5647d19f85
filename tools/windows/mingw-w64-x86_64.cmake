# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which
# std::thread and std::mutex need) and runs the target's programs under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(HALVANE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HALVANE_MINGW_TRIPLE}-windres)

# Libraries built for the target and the newer system headers (tools/build-windows.sh).
get_filename_component(HALVANE_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../../external/windows" ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${HALVANE_MINGW_TRIPLE} ${HALVANE_WINDOWS_DEPS})
# The Windows 10 1809 API level declares every Direct2D interface the framework asks for (it
# checks at run time what the system really has).
set(HALVANE_WINDOWS_FLAGS "-isystem ${HALVANE_WINDOWS_DEPS}/overlay-include -D_WIN32_WINNT=0x0A00 -DNTDDI_VERSION=0x0A000006")
set(CMAKE_C_FLAGS_INIT "${HALVANE_WINDOWS_FLAGS}")
set(CMAKE_CXX_FLAGS_INIT "${HALVANE_WINDOWS_FLAGS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The module and the test programs carry their C and C++ runtimes, so that they need nothing
# beyond Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# The released module carries no symbol tables, which are over a third of its size.
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh)
