#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what lands there: exactly the
# files the README's "Installing" lists, the help page's pictures beside it, a desktop
# entry that starts the installed program with the file, MIME types for the program's
# files, and programs that run.
#
#   scripts/check-install.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:?usage: scripts/check-install.sh BUILD_DIR}"
prefix="$(mktemp -d "${TMPDIR:-/tmp}/calib3-install.XXXXXX")"
trap 'rm -rf "$prefix"' EXIT

fail() {
  echo "check-install: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

# The README's list: the indented lines after "installs these files".
expected="$(awk '/installs these files/ { on = 1; next }
                 on && /^    [^ ]/ { sub(/^ +/, ""); print; seen = 1; next }
                 on && seen && /^[^ ]/ { exit }' "$root/README.md" | sort)"
[ -n "$expected" ] || fail "README.md lists no installed files"
installed="$(cd "$prefix" && find . -type f -printf '%P\n' | sort)"
if [ "$installed" != "$expected" ]; then
  diff <(echo "$expected") <(echo "$installed") >&2 || true
  fail "the installed files (>) are not the README's (<)"
fi

# Every picture the installed help page shows lies beside it.
help="$prefix/share/calib3/help"
for picture in $(sed -n 's/.*<img src="\([^"]*\)".*/\1/p' "$help/calib3.html"); do
  [ -f "$help/$picture" ] || fail "the help page shows $picture, not installed beside it"
done
grep -q '<img src=' "$help/calib3.html" || fail "the installed help page shows no pictures"

# The desktop entry opens a file with the installed program; its types are the MIME
# package's, which claims *.cam and *.qrj.
desktop="$prefix/share/applications/calib3.desktop"
grep -qxF "Exec=\"$prefix/bin/calib3\" %f" "$desktop" || fail "Exec of $desktop: $(grep '^Exec=' "$desktop")"
grep -qxF "Icon=calib3" "$desktop" || fail "$desktop names no icon calib3"
if command -v desktop-file-validate >/dev/null 2>&1; then
  desktop-file-validate "$desktop" || fail "$desktop is not a valid desktop entry"
fi
types="$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)"
python3 - "$prefix/share/mime/packages/calib3.xml" "$types" <<'EOF' || fail "the MIME package does not match"
import sys
import xml.etree.ElementTree as ET
ns = {"m": "http://www.freedesktop.org/standards/shared-mime-info"}
root = ET.parse(sys.argv[1]).getroot()
globs = {t.get("type"): [g.get("pattern") for g in t.findall("m:glob", ns)] for t in root.findall("m:mime-type", ns)}
if sorted(globs) != sys.argv[2].split():
    sys.exit("types %s, desktop entry %s" % (sorted(globs), sys.argv[2].split()))
patterns = sorted(p for ps in globs.values() for p in ps)
if patterns != ["*.cam", "*.qrj"]:
    sys.exit("patterns %s" % patterns)
EOF

# The installed programs run.
"$prefix/bin/calib3" --version | grep -qx "calib3 [0-9.]*" || fail "calib3 --version"
"$prefix/bin/calib3-bench" --help | grep -q "^  calib3-bench calibrate " || fail "calib3-bench --help"
status=0
"$prefix/bin/calib3-bench" --no-such-option 2>"$prefix/err" || status=$?
[ "$status" = 2 ] && grep -q "^usage:" "$prefix/err" || fail "calib3-bench with a bad argument: status $status"
echo "check-install: $(echo "$installed" | wc -l) files installed as the README lists them"
