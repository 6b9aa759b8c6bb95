#!/bin/bash
# Includes point only down the layers (docs/architecture.md):
#   platform < util < door/video, door/comm < door < engine < statements
#   < the statement table (engine/statement_table.cpp, engine/statement_set.h)
#   and main; pagemill and tools sit on their own above what they use.
# Prints every include that points up or sideways, and every host header or
# host call above platform/, and fails when there is one.
# Usage: scripts/check_layers.sh [SOURCE_DIR]
cd "${1:-$(dirname "$0")/..}" || exit 2

# The folders a file in each folder may include from (besides its own).
allowed() {
    case "$1" in
        platform)          echo "platform" ;;
        util)              echo "util platform" ;;
        door/video)        echo "door/video util platform" ;;
        door/comm)         echo "door/comm util platform" ;;
        door)              echo "door door/video door/comm util platform" ;;
        engine)            echo "engine door door/video door/comm util platform" ;;
        statements/data)   echo "statements/data engine door door/video door/comm util platform" ;;
        statements/screen) echo "statements/screen statements/data engine door door/video door/comm util platform" ;;
        statements/bbs)    echo "statements/bbs engine door door/video door/comm util platform" ;;
        pagemill)          echo "pagemill util platform" ;;
        tools)             echo "tools door door/video door/comm util platform" ;;
        *)                 echo "" ;;
    esac
}

# Files of the engine folder that belong to the program above the statements.
above_statements() {
    case "$1" in
        engine/statement_table.cpp | engine/statement_set.h | engine/main.cpp) return 0 ;;
        *) return 1 ;;
    esac
}

bad=0
for dir in platform util door/video door/comm door engine statements/data statements/screen statements/bbs pagemill tools; do
    [ -d "$dir" ] || continue
    for file in "$dir"/*.cpp "$dir"/*.h; do
        [ -f "$file" ] || continue
        above_statements "$file" && continue
        ok=" $(allowed "$dir") "
        while IFS= read -r inc; do
            target=$(dirname "$inc")
            if [[ "$ok" != *" $target "* ]]; then
                echo "$file: includes $inc (above or beside its layer)"
                bad=1
            fi
        done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\/[^"]*\)".*/\1/p' "$file")
        # Each file names its include by its folder in the tree: engine/statement_set.h
        # is the program's and no engine core file may include it.
        if grep -q '#include "engine/statement_set.h"' "$file"; then
            echo "$file: includes engine/statement_set.h (the program's statement table)"
            bad=1
        fi
    done
done
if grep -rn --include='*.cpp' --include='*.h' -E 'gnu::weak|__attribute__\(\(weak' \
        platform util door engine statements pagemill tools 2>/dev/null; then
    echo "weak symbols: calls up go through the hook tables of the layer below"
    bad=1
fi
# Host details stay in platform/: above it no host headers and no host
# calls (descriptor modes, terminals, /proc); the platform has an operation
# for what a layer needs. <getopt.h> reads the program's command line.
host_headers='unistd\.h|fcntl\.h|termios\.h|poll\.h|signal\.h|csignal|dirent\.h|errno\.h|time\.h|pthread\.h|sys/[a-z_]+\.h|netinet/|arpa/|netdb\.h'
host_calls='\b(fcntl|isatty|tcsetattr|tcgetattr|ioctl|pread|pwrite|readlink|nanosleep|usleep)[[:space:]]*\(|"/proc/'
for dir in util door/video door/comm door engine statements/data statements/screen statements/bbs; do
    [ -d "$dir" ] || continue
    if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*<($host_headers)" "$dir"/*.cpp "$dir"/*.h 2>/dev/null; then
        echo "host headers above platform/: give the platform an operation"
        bad=1
    fi
    if grep -nE "$host_calls" "$dir"/*.cpp "$dir"/*.h 2>/dev/null | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//'; then
        echo "host calls above platform/: give the platform an operation"
        bad=1
    fi
done
# Headers private to platform/ (the tty console backend's parts): no layer
# above includes them; the console is reached through platform/console.h.
private_headers='platform/(tty_key_decoder|tty_restore|tty_terminfo)\.h'
for dir in util door/video door/comm door engine statements/data statements/screen statements/bbs pagemill tools; do
    [ -d "$dir" ] || continue
    if grep -nE "^[[:space:]]*#[[:space:]]*include[[:space:]]*\"($private_headers)\"" "$dir"/*.cpp "$dir"/*.h 2>/dev/null; then
        echo "headers private to platform/ included above it: use platform/console.h"
        bad=1
    fi
done
[ $bad -eq 0 ] && echo "layers: every include points down"
exit $bad
