#!/usr/bin/env bash
# Builds everything with g++ and with clang++, warnings as errors, and runs every test on both.
# usage: tools/run_tests.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)
for preset in ci ci-clang; do
    echo "==> $preset: configure and build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j "$jobs"
    echo "==> $preset: tests"
    ctest --preset "$preset" -j "$jobs"
done
