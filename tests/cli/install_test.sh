#!/usr/bin/env bash
# `cmake --install` puts the program, its manual page and the bash and zsh
# completion where man and the shells look under the prefix.
#   install_test.sh CMAKE BUILD_DIR
set -uo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
"$1" --install "$2" --prefix "$prefix" >/dev/null || exit 1
failed=0
for f in bin/billhour share/man/man1/billhour.1 \
         share/bash-completion/completions/billhour \
         share/zsh/site-functions/_billhour; do
  [[ -f $prefix/$f ]] || { echo "not installed: $f"; failed=1; }
done
[[ -x $prefix/bin/billhour ]] || { echo "bin/billhour is not executable"; failed=1; }
if command -v man >/dev/null && [[ $failed == 0 ]]; then
  MANPATH=$prefix/share/man man -w billhour >/dev/null 2>&1 ||
    { echo "man does not find billhour(1) under the prefix"; failed=1; }
fi
[[ $failed == 0 ]] && echo "installed: program, manual page, completion"
exit $failed
