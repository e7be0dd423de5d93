# bash completion for billhour: its options, commands and their options.
# Installed as share/bash-completion/completions/billhour; or source it.

_billhour() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="export import statement summary check repair"
  local i word command="" what=""

  # The command and what it works on (entries or clients); --dir takes a
  # folder before the command.
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ -z $command ]]; then
      case $word in
        --dir) ((i++)) ;;
        -*) ;;
        *) command=$word ;;
      esac
    elif [[ -z $what && $word != -* ]]; then
      what=$word
    fi
  done

  case $prev in
    --dir)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return
      ;;
    --format)
      local formats="csv json"
      [[ $command == statement ]] && formats="txt csv json pdf"
      [[ $command == summary ]] && formats="table csv json"
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$cur")
      return
      ;;
    --paper)
      mapfile -t COMPREPLY < <(compgen -W "letter a4" -- "$cur")
      return
      ;;
    --by)
      mapfile -t COMPREPLY < <(compgen -W "client month week day client,month" -- "$cur")
      return
      ;;
    --out | --chart)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return
      ;;
    --from | --to | --client | --number | --date)
      COMPREPLY=()
      return
      ;;
  esac

  if [[ -z $command ]]; then
    if [[ $cur == -* ]]; then
      mapfile -t COMPREPLY < <(compgen -W "--dir --help --version" -- "$cur")
    else
      mapfile -t COMPREPLY < <(compgen -W "$commands" -- "$cur")
    fi
    return
  fi

  local options=""
  case $command in
    check | repair) return ;;
    statement)
      options="--client --from --to --number --date --format --out --paper"
      ;;
    summary)
      options="--by --from --to --client --format --chart"
      ;;
    export | import)
      if [[ -z $what ]]; then
        if [[ $cur == -* ]]; then
          mapfile -t COMPREPLY < <(compgen -W "--help" -- "$cur")
        else
          mapfile -t COMPREPLY < <(compgen -W "entries clients" -- "$cur")
        fi
        return
      fi
      if [[ $command == export ]]; then
        options="--format --raw --help"
        [[ $what == entries ]] &&
          options+=" --from --to --client --month --iso-dates"
      else
        options="--raw --create --help"
        [[ $what == entries ]] && options+=" --keep-century"
        if [[ $cur != -* ]]; then
          # The CSV file, or - for standard input.
          compopt -o filenames 2>/dev/null
          mapfile -t COMPREPLY < <(compgen -f -- "$cur")
          [[ -z $cur ]] && COMPREPLY+=("-")
          return
        fi
      fi
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
}

complete -F _billhour billhour
