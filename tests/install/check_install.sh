#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks what lands there:
# the file list, the desktop entry, the AppStream data, the MIME package, the
# man page, and that the installed kalvor-cli runs from its place.
set -euo pipefail
build="$1"
source_dir="$2"
stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$stage" cmake --install "$build" --prefix /usr/local >/dev/null
root="$stage/usr/local"

expected=(
  bin/kalvor
  bin/kalvor-cli
  share/applications/org.kalvor.Kalvor.desktop
  share/metainfo/org.kalvor.Kalvor.metainfo.xml
  share/mime/packages/kalvor.xml
  share/icons/hicolor/scalable/apps/org.kalvor.Kalvor.svg
  share/man/man1/kalvor.1.gz
  share/man/man1/kalvor-cli.1.gz
  share/doc/kalvor/user-guide.md
  share/doc/kalvor/copyright
  share/doc/kalvor/changelog.gz
  share/kalvor/config/Default.CFG
  share/kalvor/config/ports.ini
  share/kalvor/sequences/wave.KLV
)
for size in 16 24 32 48 64 128 256; do
  expected+=("share/icons/hicolor/${size}x${size}/apps/org.kalvor.Kalvor.png")
done
# The firmware comes along only when it was built.
if [ -f "$source_dir/firmware/build/ssc8.hex" ]; then
  expected+=(share/kalvor/firmware/ssc8.hex)
fi
actual="$(cd "$root" && find . -type f | sed 's|^\./||' | sort)"
wanted="$(printf '%s\n' "${expected[@]}" | sort)"
if [ "$actual" != "$wanted" ]; then
  diff <(echo "$wanted") <(echo "$actual") >&2 || true
  fail "installed files differ from the expected list (< expected, > installed)"
fi
[ -x "$root/bin/kalvor" ] && [ -x "$root/bin/kalvor-cli" ] || fail "programs not executable"

desktop-file-validate "$root/share/applications/org.kalvor.Kalvor.desktop" || fail "desktop entry"
appstreamcli validate --no-net --pedantic "$root/share/metainfo/org.kalvor.Kalvor.metainfo.xml" || fail "metainfo"

# The MIME package compiles, and names both our file types.
update-mime-database "$root/share/mime" || fail "update-mime-database"
# Globs are stored lower-case and match regardless of case.
grep -q 'application/x-kalvor-sequence:\*\.klv$' "$root/share/mime/globs2" || fail "no .KLV glob"
grep -q 'application/x-kalvor-config:\*\.cfg$' "$root/share/mime/globs2" || fail "no .CFG glob"
# Our .CFG files are known by their start, a quote and nine TABs.
grep -qa "$(printf '"\t\t\t\t\t\t\t\t\t')" "$root/share/mime/magic" || fail "no .CFG magic"
[ -f "$root/share/mime/application/x-kalvor-sequence.xml" ] || fail "no sequence type"
grep -q "Kalvor motion sequence" "$root/share/mime/application/x-kalvor-sequence.xml" || fail "sequence comment"

for png in "$root"/share/icons/hicolor/*x*/apps/org.kalvor.Kalvor.png; do
  size="$(basename "$(dirname "$(dirname "$png")")")"
  head -c 24 "$png" | od -An -tx1 | tr -d ' \n' | grep -q '^89504e47' || fail "$png is not a PNG"
  w=$((16#$(head -c 20 "$png" | tail -c 4 | od -An -tx1 | tr -d ' \n')))
  [ "${w}x${w}" = "$size" ] || fail "$png is ${w} wide, not $size"
done

# Man pages and the changelog compressed as Debian's policy asks: gzip -9
# without a name or time in the header; the pages format without a warning.
for gz in "$root"/share/man/man1/kalvor.1.gz "$root"/share/man/man1/kalvor-cli.1.gz "$root"/share/doc/kalvor/changelog.gz; do
  gzip -t "$gz" || fail "$gz is not gzip"
  [ "$(head -c 4 "$gz" | od -An -tx1 | tr -d ' \n')" = "1f8b0800" ] || fail "$gz keeps a name in its header"
  [ "$(head -c 8 "$gz" | tail -c 4 | od -An -tx1 | tr -d ' \n')" = "00000000" ] || fail "$gz keeps a time in its header"
done
for page in kalvor kalvor-cli; do
  warnings="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)"
  [ -z "$warnings" ] || fail "man page $page: $warnings"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' "$root/share/doc/kalvor/copyright" ||
  fail "copyright is not machine-readable"
zcat "$root/share/doc/kalvor/changelog.gz" | head -n1 | grep -q '^kalvor (2.0) ' || fail "changelog does not start with this version"

# The installed command line works from its place.
"$root/bin/kalvor-cli" --help | grep -q "kalvor-cli export" || fail "kalvor-cli --help"
"$root/bin/kalvor-cli" export "$root/share/kalvor/sequences/wave.KLV" "$stage/wave" >/dev/null || fail "export"
[ -s "$stage/wave.A24" ] && [ -s "$stage/wave.A96" ] || fail "export wrote no files"
echo "install tree OK: ${#expected[@]} files"
