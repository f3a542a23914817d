#!/usr/bin/env bash
# Installs the libraries from BUILD into a fresh prefix, then builds and runs a
# consumer program against them twice: through find_package and through
# pkg-config.
#   check.sh BUILD_DIR CONSUMER_SOURCE_DIR WORK_DIR
set -euo pipefail
build=$1 source=$2 work=$3
rm -rf "$work"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" --component development >/dev/null

cmake -S "$source" -B "$work/cmake" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/cmake" >/dev/null
"$work/cmake/consumer"

export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
# shellcheck disable=SC2046
g++ -o "$work/consumer-pc" "$source/consumer.cpp" \
  $(pkg-config --cflags --libs velmora-engine velmora-converter)
"$work/consumer-pc"
