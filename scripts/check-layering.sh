#!/usr/bin/env bash
# Fails when code outside platform/ (and the tests) includes system, socket, curl or ICMP headers.
set -euo pipefail
root=${1:-.}
cd "$root"
pattern='#include <(unistd|fcntl|poll|netdb|dlfcn|spawn|signal|pthread|curl/[a-z]+|arpa/[a-z]+|netinet/[a-z_]+|sys/[a-z_]+)\.h>'
hits=$(grep -rnE "$pattern" --include='*.cpp' --include='*.h' \
    common modulekit checks mail mailsender console installer 2>/dev/null || true)
if [ -n "$hits" ]; then
    echo "system headers outside platform/:"
    echo "$hits"
    exit 1
fi
echo "layering: ok"
