# bash completion for marvesk5: subcommands, options, and the files each subcommand takes.
_marvesk5() {
  local cur prev cmd i word suffix=.mv5
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  # "--eol=" comes as the words "--eol" and "=" (= breaks words): the value is then completed
  # after the "=", as after "--eol ".
  if [[ $cur == = ]]; then
    cur=
  elif [[ $prev == = ]] && ((COMP_CWORD >= 2)); then
    prev=${COMP_WORDS[COMP_CWORD-2]}
  fi
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    # A value given as "--option=value", split at the "=".
    if [[ ${COMP_WORDS[i+1]} == = ]]; then
      [[ $word == --suffix ]] && ((i + 2 < COMP_CWORD)) && suffix=${COMP_WORDS[i+2]}
      ((i += 2))
      continue
    fi
    case $word in
      -S | --suffix)
        suffix=${COMP_WORDS[i+1]}
        ((i++)) ;;
      -k | --keys | -c | --config | -o | --output | --keys-out | --output-dir | -j | --jobs | --mark | \
        --report-json | --threads | --eol)
        ((i++)) ;;
      -*) ;;
      *) [[ -z $cmd ]] && cmd=$word ;;
    esac
  done
  case $prev in
    -k | --keys | -c | --config | -o | --output | --keys-out)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --output-dir)
      compopt -o filenames 2>/dev/null
      COMPREPLY=($(compgen -d -- "$cur"))
      return ;;
    -S | --suffix | -j | --jobs | --threads)
      COMPREPLY=()
      return ;;
    --eol)
      COMPREPLY=($(compgen -W 'lf crlf' -- "$cur"))
      return ;;
  esac
  if [[ -z $cmd ]]; then
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '-h --help -V --version' -- "$cur"))
    else
      COMPREPLY=($(compgen -W 'encode decode check info recover repair help' -- "$cur"))
    fi
    return
  fi
  if [[ $cmd == help ]]; then
    [[ $prev == help ]] && COMPREPLY=($(compgen -W 'encode decode check info recover repair' -- "$cur"))
    return
  fi
  if [[ $cur == -* ]]; then
    local opts
    case $cmd in
      encode) opts='-k --keys -c --config -o --output --stdout -S --suffix -r --recursive
                    --output-dir -j --jobs -f --force --no-sync -q --quiet --progress --no-progress --strict
                    --eol -v --verbose --threads -h --help' ;;
      decode) opts='-k --keys -c --config -o --output --stdout -S --suffix -r --recursive
                    --output-dir -j --jobs -f --force --no-sync -q --quiet --progress --no-progress --strict
                    --eol -v --verbose --threads -h --help' ;;
      check) opts='-k --keys -c --config -r --recursive -v --verbose --threads -h --help' ;;
      info) opts='-r --recursive -v --verbose --json -h --help' ;;
      repair) opts='-k --keys -c --config -o --output --stdout -f --force --mark --report-json
                    -q --quiet -h --help' ;;
      recover) opts='-k --keys -o --output -f --force --key-order --keys-out --ignore-hash
                     --threads -q --quiet --progress --no-progress -v --verbose -h --help' ;;
    esac
    COMPREPLY=($(compgen -W "$opts" -- "$cur"))
    return
  fi
  # Folders always, for -r and for the path on the way; files by what the subcommand reads.
  # Readline, told that these are file names, marks a folder with one slash and leaves no space
  # after it, and puts a space after a file.
  local f files=()
  while IFS= read -r f; do
    if [[ -d $f ]]; then
      files+=("$f")
    elif [[ $cmd == encode ]]; then
      [[ $f != *"$suffix" ]] && files+=("$f")
    else
      [[ $f == *"$suffix" ]] && files+=("$f")
    fi
  done < <(compgen -f -- "$cur")
  COMPREPLY=("${files[@]}")
  compopt -o filenames 2>/dev/null
}
complete -F _marvesk5 marvesk5

_mvsetup5() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '--defaults --user --check --new-keys --count --check-keys -f --force
                              -h --help -V --version' -- "$cur"))
  else
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}
complete -F _mvsetup5 mvsetup5
