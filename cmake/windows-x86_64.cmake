# Cross-compiles the programs and tests for x86_64 Windows with Debian's MinGW-w64 (posix
# threads), against the libraries that scripts/windows-deps builds into QITONG_WINDOWS_DEPS
# (default: build-windows-deps/ of the checkout). Test programs run under wine64.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/windows-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(qitong_host x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${qitong_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${qitong_host}-g++-posix)
set(CMAKE_RC_COMPILER ${qitong_host}-windres)

if(NOT QITONG_WINDOWS_DEPS)
  if(DEFINED ENV{QITONG_WINDOWS_DEPS})
    set(QITONG_WINDOWS_DEPS $ENV{QITONG_WINDOWS_DEPS})
  else()
    get_filename_component(QITONG_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build-windows-deps
                           ABSOLUTE)
  endif()
endif()
set(QITONG_WINDOWS_DEPS ${QITONG_WINDOWS_DEPS} CACHE PATH "Prefix of scripts/windows-deps")

# Libraries and headers come from the MinGW sysroot and the deps prefix only; programs (moc, uic)
# from the build machine (nlohmann_json: the copy of its headers in the prefix).
set(CMAKE_FIND_ROOT_PATH /usr/${qitong_host} ${QITONG_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(nlohmann_json_DIR ${QITONG_WINDOWS_DEPS}/share/cmake/nlohmann_json CACHE PATH "")
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")
set(OPENSSL_ROOT_DIR ${QITONG_WINDOWS_DEPS} CACHE PATH "")
set(OPENSSL_USE_STATIC_LIBS ON CACHE BOOL "")
set(CURL_DIR "" CACHE PATH "")

# The C and C++ runtimes linked in, so that the programs need no MinGW DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++ -Wl,-Bstatic,--whole-archive -lwinpthread -Wl,--no-whole-archive,-Bdynamic")
set(CMAKE_CROSSCOMPILING_EMULATOR wine64)
