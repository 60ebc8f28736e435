# Sourced by the fixture tests of the source checks: the check under test
# (the test's first argument) runs on a throwaway tree "$tree", which the
# test fills; expect PASS|FAIL NAME fails the test when the check's verdict
# is not the expected one.
set -uo pipefail
CHECK="$1"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

expect() {
  local got=PASS
  "$CHECK" "$tree" >/dev/null 2>&1 || got=FAIL
  if [ "$got" != "$1" ]; then
    echo "$2: expected $1, got $got" >&2
    exit 1
  fi
  echo "$2: $got as expected"
}
