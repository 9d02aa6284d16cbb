# Shared by the guard tests: sourced with src, cmake, generator, fixture and build_args set. Each case
# configures the fixture project with -DCASE=<case> in a folder of its own; fail reports a case with
# its log and counts it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
    echo "FAIL: $1"
    sed 's/^/    /' "$2"
    failures=$((failures + 1))
}

configure() {
    "$cmake" -S "$fixture" -B "$work/$1" -G "$generator" -DNORVIK_SOURCE_DIR="$src" -DCASE="$1" \
        >"$work/$1.log" 2>&1
}

build() {
    # shellcheck disable=SC2086
    "$cmake" --build "$work/$1" $build_args >>"$work/$1.log" 2>&1
}
