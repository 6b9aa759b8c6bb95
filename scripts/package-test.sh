#!/usr/bin/env bash
# The Debian package: a Release build without the tests (no GoogleTest, no
# libvterm), `cmake --install` into a scratch prefix, the .deb built by
# CPack, installed with dpkg -i, tried, removed with dpkg -r, and checked to
# leave nothing behind. Needs root for dpkg; refuses to touch a machine that
# has a tolvane package installed already, so the machine is left as it was.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build-package
if [ "$(id -u)" != 0 ]; then
    echo "package-test: needs root (dpkg -i / dpkg -r); skipped" >&2
    exit 0
fi
if dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q installed; then
    echo "package-test: a tolvane package is installed already; not touched" >&2
    exit 1
fi
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTV_TESTS=OFF -DTV_BENCH=OFF -DTV_SANITIZE=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j"${JOBS:-6}" >/dev/null
if grep -q 'GTest\|VTERM' "$build/CMakeCache.txt"; then
    echo "package-test: a build without tests looked for GoogleTest or libvterm" >&2
    exit 1
fi

# cmake --install into a scratch prefix: programs, man pages, docs, examples.
stage=$(mktemp -d)
installed=0
# Whatever happens (a failed check, an interrupt), the package goes again.
cleanup() {
    rm -rf "$stage"
    if [ "$installed" = 1 ]; then dpkg -r tolvane >/dev/null 2>&1 || true; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM PIPE
cmake --install "$build" --prefix "$stage/usr" >/dev/null
for f in bin/tolvane bin/pagemill bin/boardkit share/man/man1/tolvane.1 share/man/man1/pagemill.1 \
         share/man/man1/boardkit.1 share/man/man5/tolvane-script.5 share/doc/tolvane/README.md \
         share/doc/tolvane/TV.DOT share/doc/tolvane/TV.DOC share/doc/tolvane/examples/newuser.scr; do
    [ -e "$stage/usr/$f" ] || { echo "package-test: cmake --install did not install $f" >&2; exit 1; }
done

(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/tolvane_*.deb)
echo "== $deb"
dpkg-deb --field "$deb" Package Version Depends Recommends
dpkg-deb --contents "$deb" | awk '{print $6}'

installed=1
dpkg -i "$deb" >/dev/null
status=0
{
    for p in tolvane pagemill boardkit; do
        echo "== $p --version: $($p --version)"
        echo "== man $p"
        MANWIDTH=80 man "$p" | head -12
    done
    # The installed programs make a board and run a call with each other.
    board=$(mktemp -d)
    printf 'LOG_DATA "%s/who.txt"\r\n@USER@\r\nLOG_DATA\r\n' "$board" > "$board/who.tvs"
    printf '0\r\n0\r\n0\r\nHost\r\n1\r\nPackage Tester\r\n\r\n20\r\n30\r\n1\r\n1\r\n' > "$board/DOOR32.SYS"
    TV_CONSOLE=none boardkit door "$board/bbs" "$board/DOOR32.SYS" "$board/who.tvs"
    grep -q "PACKAGE TESTER" "$board/who.txt"
    echo "== a call through the installed programs: $(cat "$board/who.txt")"
    rm -rf "$board"
} || status=1
dpkg -r tolvane >/dev/null
installed=0
for f in /usr/bin/tolvane /usr/bin/pagemill /usr/bin/boardkit /usr/share/man/man1/tolvane.1 \
         /usr/share/doc/tolvane; do
    if [ -e "$f" ]; then
        echo "package-test: $f left behind by dpkg -r" >&2
        status=1
    fi
done
if dpkg-query -W -f='${Status}' tolvane 2>/dev/null | grep -q installed; then
    echo "package-test: still installed" >&2
    status=1
fi
[ "$status" = 0 ] && echo "== installed and removed cleanly"
exit "$status"
