#!/usr/bin/env bash
# Shell completion: the bash function offers the commands and options for a
# table of command lines, covers every command and top-level option that
# `billhour --help` names, and the zsh function is valid zsh.
#   completion_test.sh BILLHOUR_BINARY BASH_COMPLETION ZSH_COMPLETION
set -uo pipefail
bin=$1
source "$2" || exit 1
zsh_file=$3
failed=0

# Completes the words of a command line, the last one being completed.
complete_line() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _billhour
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

expect() {
  local want=$1
  shift
  local got
  got=$(complete_line "$@")
  if [[ $got != "$want" ]]; then
    echo "completing '$*': got '$got', want '$want'"
    failed=1
  fi
}

data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
mkdir "$data/logs" "$data/letters"
touch "$data/log.csv"

expect "export" billhour ex
expect "check export import repair statement summary" billhour ""
expect "statement summary" billhour s
expect "csv json pdf txt" billhour statement --client AC --format ""
expect "--by" billhour summary --b
expect "client client,month" billhour summary --by cl
expect "" billhour check ""
expect "--dir --help --version" billhour -
expect "--dir" billhour --d
expect "export" billhour --dir "$data" ex
expect "$data/letters $data/logs" billhour --dir "$data/l"
expect "clients entries" billhour export ""
expect "entries" billhour import en
expect "--format --from" billhour export entries --f
expect "--format" billhour export clients --f
expect "csv json" billhour export entries --format ""
expect "" billhour export entries --from ""
expect "--client" billhour --dir "$data" export entries --c
expect "--help" billhour import -
expect "--iso-dates" billhour export entries --month --i
expect "--keep-century" billhour import entries --k
expect "" billhour import clients --k
expect "--create" billhour import clients --cr
expect "$data/log.csv $data/logs" billhour import entries "$data/log"

# Everything --help names at the top is offered.
help=$("$bin" --help)
for command in $(grep -oE '^ *billhour [a-z]+' <<<"$help" | awk '{print $2}' | sort -u); do
  got=$(complete_line billhour "${command:0:2}")
  [[ " $got " == *" $command "* ]] ||
    { echo "'billhour ${command:0:2}' does not offer the command $command"; failed=1; }
done
for option in $(sed -n '/^Options/,/^$/p' <<<"$help" | grep -oE -- '--[a-z][a-z-]*' | sort -u); do
  got=$(complete_line billhour --)
  [[ " $got " == *" $option "* ]] ||
    { echo "'billhour --' does not offer the option $option"; failed=1; }
done

if command -v zsh >/dev/null; then
  zsh -n "$zsh_file" || { echo "the zsh completion is not valid zsh"; failed=1; }
  zsh -f -c "autoload -U compinit && compinit -u && fpath=(${zsh_file%/*} \$fpath) &&
             autoload -U _billhour && whence -w _billhour" >/dev/null ||
    { echo "the zsh completion does not load"; failed=1; }
fi
[[ $failed == 0 ]] && echo "completion offers what --help names"
exit $failed
