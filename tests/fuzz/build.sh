# shellcheck shell=bash disable=SC2034 # the variables are for the scripts that source this
# Sourced by run.sh and check.sh: builds the fuzz targets with clang-16
# (libFuzzer, ASan, UBSan, libc++) and sets
#   root     the project's root
#   build    the fuzz build tree ($KEVO_FUZZ_BUILD_DIR, default build/fuzz)
#   targets  the fuzz targets
# The compiler's output goes to $build/build.log and is shown only when the
# build fails. Needs the Debian packages clang-16, libclang-rt-16-dev,
# libc++-16-dev and libc++abi-16-dev.

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="${KEVO_FUZZ_BUILD_DIR:-$root/build/fuzz}"

for tool in clang-16 clang++-16; do
  if ! command -v "$tool" >/dev/null; then
    echo "fuzz: $tool is missing (apt-get install clang-16 libclang-rt-16-dev libc++-16-dev libc++abi-16-dev)" >&2
    exit 1
  fi
done

mkdir -p "$build"
if ! { cmake -S "$root/tests/fuzz" -B "$build" -DCMAKE_C_COMPILER=clang-16 \
  -DCMAKE_CXX_COMPILER=clang++-16 -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
  cmake --build "$build" --target fuzz_all -j"${KEVO_FUZZ_JOBS:-2}"; } >"$build/build.log" 2>&1; then
  echo "fuzz: building the targets failed (log: $build/build.log)" >&2
  tail -40 "$build/build.log" >&2
  exit 1
fi
mapfile -t targets < <(grep -v '^$' "$build/fuzz_targets.txt")

# The sanitizers name functions only with a symbolizer whose file name is
# llvm-symbolizer; Debian's is reached through an alternatives link that
# they refuse, so the real file is named.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ]; then
  for symbolizer in llvm-symbolizer-16 llvm-symbolizer; do
    if command -v "$symbolizer" >/dev/null; then
      ASAN_SYMBOLIZER_PATH="$(readlink -f "$(command -v "$symbolizer")")"
      export ASAN_SYMBOLIZER_PATH
      break
    fi
  done
fi

# fuzz_options TARGET: the dictionary of a target, when it has one.
fuzz_options() {
  if [ -f "$root/tests/fuzz/$1.dict" ]; then
    echo "-dict=$root/tests/fuzz/$1.dict"
  fi
}
