#!/usr/bin/env bash
# Checks the C++ files' formatting, then builds and runs every test: the suite, the suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded fuzz run of the readers
# of outside bytes. On Debian or Ubuntu it first installs what building and testing need.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/tools/setup.sh"
quarn_need_packages test.sh "needed to build and run the tests" \
    "${quarn_play_packages[@]}" "${quarn_test_packages[@]}" "${quarn_bank_packages[@]}"
# QUARN_JOBS caps the parallel jobs on a shared machine.
jobs=${QUARN_JOBS:-$(nproc)}
# Here, unlike a player's build, any compiler warning fails.
werror=-DQUARN_WERROR=ON

echo "== formatting"
"$here/tools/check_format"

echo "== tests"
quarn_configure "$here" "$here/build/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$werror"
cmake --build "$here/build/test" -j "$jobs"
ctest --test-dir "$here/build/test" --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
quarn_configure "$here" "$here/build/asan" -DCMAKE_BUILD_TYPE=Debug -DQUARN_SANITIZE=ON "$werror"
cmake --build "$here/build/asan" -j "$jobs"
ctest --test-dir "$here/build/asan" --output-on-failure -j "$jobs"

if [ -d "$here/fuzz" ]; then
    echo "== fuzzing the readers of outside bytes"
    CXX=clang++ quarn_configure "$here" "$here/build/fuzz" -DCMAKE_BUILD_TYPE=Debug \
        -DQUARN_FUZZ=ON -DQUARN_TESTS=OFF "$werror"
    cmake --build "$here/build/fuzz" -j "$jobs"
    "$here/fuzz/run" "$here/build/fuzz"
fi
