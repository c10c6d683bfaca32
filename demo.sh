#!/usr/bin/env bash
# The project's demo command: installs what is missing, builds the tools, and
# shows a simulated XCP and CCP calibration session decoded live in this
# terminal (vantrel-sim feeding the trace buffer, vantrel-dump printing it).
#   ./demo.sh [seconds]      (default 5 seconds of DAQ traffic)
set -euo pipefail
cd "$(dirname "$0")"
seconds=${1:-5}

scripts/install-deps.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target vantrel-dump vantrel-sim

bin=build/release/tools
# vantrel-dump switches capture on (commands and DAQ) and prints every record.
"$bin/vantrel-dump/vantrel-dump" --daq &
dump=$!
trap 'kill -INT $dump 2>/dev/null || true' EXIT
sleep 1
"$bin/vantrel-sim/vantrel-sim" --protocol both --rate 20 --duration "$seconds" >&2
sleep 0.5
kill -INT $dump
wait $dump || true
trap - EXIT
