#!/usr/bin/env bash
# The installed library as a driver sees it: exactly the five C exports, a
# SONAME, a header that compiles as C and C++, and linking through pkg-config
# and through find_package(vantrel).
# Usage: install_check.sh BUILD_DIR
set -u
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() { if ! eval "$1"; then echo "FAILED: $2"; failures=$((failures + 1)); fi; }

cmake --install "$build" --prefix "$work/prefix" --component Unspecified >/dev/null || echo "FAILED: cmake --install"
lib=$(ls "$work"/prefix/lib*/libvantrel.so.1 2>/dev/null | head -1)
libdir=$(dirname "$lib")

exports=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TDBRW]$/ {print $3}' | sort | tr '\n' ' ')
check '[ "$exports" = "AddComment AddXcpCommand CaptureOptions ClearBuffer GetXcpCommand " ]' "exports: $exports"
check 'objdump -p "$lib" | grep -q "SONAME *libvantrel.so.1"' "SONAME libvantrel.so.1"
check '[ -f "$work/prefix/include/vantrel.h" ]' "header installed"

cat >"$work/driver.c" <<'C'
#include <vantrel.h>
int main(void) {
    const uint8_t connect[] = {0xFF, 0x00};
    return AddXcpCommand(connect, 2, VANTREL_XCP_FROM_MASTER) == 1 ? 0 : 1;
}
C
cp "$work/driver.c" "$work/driver.cpp"
export PKG_CONFIG_PATH=$libdir/pkgconfig
check 'cc -std=c99 -Wall -Werror "$work/driver.c" $(pkg-config --cflags --libs vantrel) -o "$work/driver_c"' "C driver links with pkg-config"
check 'c++ -Wall -Werror "$work/driver.cpp" $(pkg-config --cflags --libs vantrel) -o "$work/driver_cpp"' "C++ driver links with pkg-config"

mkdir -p "$work/cmake_driver"
cp "$work/driver.cpp" "$work/cmake_driver/"
cat >"$work/cmake_driver/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(driver CXX)
find_package(vantrel 1 REQUIRED)
add_executable(driver driver.cpp)
target_link_libraries(driver PRIVATE vantrel::vantrel)
CM
check 'cmake -S "$work/cmake_driver" -B "$work/cmake_build" -G Ninja -DCMAKE_PREFIX_PATH="$work/prefix" >/dev/null && cmake --build "$work/cmake_build" >/dev/null' "CMake driver builds with find_package(vantrel)"

echo "$((failures == 0 ? 1 : 0)) passed, $((failures == 0 ? 0 : 1)) failed"
exit $((failures != 0))
