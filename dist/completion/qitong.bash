# bash completion for qitong, the command-line client of the Qitong cloud disk.
_qitong() {
  local cur prev words cword
  _init_completion || return

  local commands="login logout session ls mkdir edit-folder rmdir rm mv desc passwd share
    targets resolve parse get put queue help"

  # The command is the first word after the global options.
  local i command=
  for ((i = 1; i < cword; i++)); do
    case ${words[i]} in
      --config) ((i++)) ;;
      --config=* | -*) ;;
      *) command=${words[i]}; break ;;
    esac
  done

  if [[ -z $command ]]; then
    case $prev in
      --config) _filedir; return ;;
    esac
    if [[ $cur == -* ]]; then
      COMPREPLY=($(compgen -W '--config --help --version' -- "$cur"))
    else
      COMPREPLY=($(compgen -W "$commands" -- "$cur"))
    fi
    return
  fi

  case $command in
    help) COMPREPLY=($(compgen -W "$commands" -- "$cur")) ;;
    login) COMPREPLY=($(compgen -W '--remember --help' -- "$cur")) ;;
    ls) COMPREPLY=($(compgen -W '--json --help' -- "$cur")) ;;
    mkdir | edit-folder) COMPREPLY=($(compgen -W '--desc --help' -- "$cur")) ;;
    passwd | share)
      if ((cword == i + 1)); then
        COMPREPLY=($(compgen -W 'file folder' -- "$cur"))
      elif [[ $command == passwd ]] && ((cword == i + 3)); then
        COMPREPLY=($(compgen -W 'on off' -- "$cur"))
      fi
      ;;
    resolve) COMPREPLY=($(compgen -W '--password --help' -- "$cur")) ;;
    parse) _filedir ;;
    get)
      case $prev in
        --dir) _filedir -d ;;
        --password) ;;
        *) COMPREPLY=($(compgen -W '--password --dir --resume --recursive --help' -- "$cur")) ;;
      esac
      ;;
    put)
      if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '--folder --recursive --help' -- "$cur"))
      elif [[ $prev != --folder ]]; then
        # With --recursive the one argument is a local folder.
        if [[ " ${words[*]:i+1:cword-i-1} " == *" --recursive "* ]]; then
          _filedir -d
        else
          _filedir
        fi
      fi
      ;;
    queue) ((cword == i + 1)) && COMPREPLY=($(compgen -W 'list start clear' -- "$cur")) ;;
    *) [[ $cur == -* ]] && COMPREPLY=($(compgen -W '--help' -- "$cur")) ;;
  esac
} &&
  complete -F _qitong qitong
