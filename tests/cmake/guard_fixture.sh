# Shared by the guard tests: sourced with the test's arguments (SOURCE_DIR CMAKE GENERATOR) and with
# guard (the fixture's folder under fixtures/) and build_args set. Each case configures the fixture
# project with -DCASE=<case> in a folder of its own; fail reports a case with its log and counts it.
src=$1
cmake=$2
generator=$3
fixture=$src/tests/cmake/fixtures/$guard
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

# refused_at_configure CASE TEXT: the case's configure fails and its log names TEXT (a grep pattern).
refused_at_configure() {
    if configure "$1"; then
        fail "$1: not refused" "$work/$1.log"
    elif ! grep -q "$2" "$work/$1.log"; then
        fail "$1: refused without naming \"$2\"" "$work/$1.log"
    fi
}

# refused_at_build CASE TEXT...: the case configures, its build fails and its log names each TEXT (grep
# patterns).
refused_at_build() {
    case_name=$1
    shift
    if ! configure "$case_name"; then
        fail "$case_name: did not configure" "$work/$case_name.log"
    elif build "$case_name"; then
        fail "$case_name: not refused" "$work/$case_name.log"
    else
        for text in "$@"; do
            grep -q "$text" "$work/$case_name.log" \
                || fail "$case_name: refused without naming \"$text\"" "$work/$case_name.log"
        done
    fi
}
