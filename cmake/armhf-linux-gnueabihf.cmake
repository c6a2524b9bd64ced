# Tool chain of the board: 32-bit ARMv7, hard float (Debian's armhf), built
# on a Debian amd64 machine with crossbuild-essential-armhf and the armhf
# multiarch libraries (scripts/packages-armhf.txt, ./dev.sh cross).
#
#   cmake -S . -B build/cross -DCMAKE_TOOLCHAIN_FILE=cmake/armhf-linux-gnueabihf.cmake \
#         -DSCANNER_HOST_TOOLS=<native build with makepictures>
#
# The libraries come from /usr/lib/arm-linux-gnueabihf, the headers from
# /usr/include (and its arm-linux-gnueabihf folder). Qt's build-time tools
# (moc, rcc, uic, lrelease) are the host's (QT_HOST_PATH). The tests run
# through qemu-arm-static; the programs they start get the same emulator
# (SCANNER_TEST_EMULATOR in the tests' environment).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(triplet arm-linux-gnueabihf)
set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
# Debian's multiarch: one root for both architectures.
set(CMAKE_SYSROOT "")
set(CMAKE_FIND_ROOT_PATH /)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The armhf .pc files only.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${triplet}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
# Qt for armhf with the host's tools.
set(QT_HOST_PATH /usr CACHE PATH "the Qt of the build machine (its tools)")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "the CMake files of the host's Qt")
# The tests (and the programs they start) on the emulator; the armhf loader
# (/lib/ld-linux-armhf.so.3) finds the multiarch libraries itself.
find_program(SCANNER_QEMU_ARM qemu-arm-static REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${SCANNER_QEMU_ARM})
