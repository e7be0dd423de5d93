#!/usr/bin/env bash
# The manual page names every option, command and environment setting that
# `billhour --help` names, and groff reads it without a warning.
#   man_page_test.sh BILLHOUR_BINARY MAN_PAGE
set -uo pipefail
bin=$1
page=$2
help=$("$bin" --help) || { echo "billhour --help failed"; exit 1; }
# The page as text: troff's \- as -, font changes dropped.
text=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' -e 's/\\(en/-/g' "$page")

missing=0
expect() {
  if ! grep -qF -- "$1" <<<"$text"; then
    echo "the manual page lacks $2 '$1' (named by --help)"
    missing=1
  fi
}
# Options: --word and -h.
for option in $(grep -oE -- '(^|[^a-zA-Z0-9-])--?[a-z][a-z-]*' <<<"$help" |
                grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
  expect "$option" "the option"
done
# Commands: "billhour WORD [WORD]" in the usage lines, each set in bold on
# a line of its own (the synopsis) or as a subsection.
bold=$(grep -E '^\.(B|SS) ' <<<"$text" | sed -E 's/^\.(B|SS) "?//; s/"$//')
while read -r command; do
  [[ -z $command ]] && continue
  if ! grep -qxF -- "$command" <<<"$bold"; then
    echo "the manual page lacks the command '$command' (named by --help)"
    missing=1
  fi
done < <(grep -oE '^ *billhour( [a-z]+)+' <<<"$help" | sed -E 's/^ *billhour //' |
         sort -u)
# Environment settings.
for name in $(grep -oE '\b(BILLHOUR_[A-Z_]+|COLORTERM)\b' <<<"$help" | sort -u); do
  expect "$name" "the setting"
done
# Files.
for name in $(grep -oE '\b[A-Z]+\.(DAT|KEY|PRN)\b' <<<"$help" | sort -u); do
  expect "$name" "the file"
done

if command -v groff >/dev/null; then
  warnings=$(groff -man -ww -z "$page" 2>&1)
  if [[ -n $warnings ]]; then
    echo "groff warns about the manual page:"
    echo "$warnings"
    missing=1
  fi
fi
[[ $missing == 0 ]] && echo "the manual page covers --help"
exit $missing
