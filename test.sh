#!/usr/bin/env bash
# Builds and runs every test: the suite, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, and a bounded fuzz run of the record reader.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc)

echo "== tests"
cmake -S "$here" -B "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build/test" -j "$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$here" -B "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON >/dev/null
cmake --build "$here/build/asan" -j "$jobs"
ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs"

if [ -d "$here/fuzz" ]; then
    echo "== fuzzing the record reader"
    CXX=clang++ cmake -S "$here" -B "$here/build/fuzz" -DCMAKE_BUILD_TYPE=Debug -DQUARN_FUZZ=ON \
        -DQUARN_TESTS=OFF >/dev/null
    cmake --build "$here/build/fuzz" -j "$jobs"
    "$here/fuzz/run" "$here/build/fuzz"
fi
