#!/usr/bin/env bash
# The project's test command: installs what is missing, then configures, builds
# and runs the whole suite through CTest in two builds:
#   build/release  optimised gcc build: every test, and the benchmarks compile;
#   build/asan     clang with AddressSanitizer and UndefinedBehaviorSanitizer:
#                  every test again, plus a short run of each fuzz target;
#   build/tsan     ThreadSanitizer over the tests of the threaded code (the
#                  capture worker and its thread).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh

jobs=$(nproc)

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j "$jobs"
ctest --test-dir build/release --output-on-failure -j 1

cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DENABLE_SANITIZERS="address;undefined" -DVANTREL_FUZZ=ON -DVANTREL_BENCH=OFF
cmake --build build/asan -j "$jobs"
ctest --test-dir build/asan --output-on-failure -j 1

cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DENABLE_SANITIZERS=thread -DVANTREL_BENCH=OFF -DVANTREL_VIEWER=OFF
cmake --build build/tsan -j "$jobs" --target worker_test
ctest --test-dir build/tsan --output-on-failure -j 1 -R '^WorkerFixture\.'
