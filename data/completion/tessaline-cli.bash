# bash completion of tessaline-cli: its options, their fixed values, and file
# names where a file is expected.
_tessaline_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --level) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9 all" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "report csv long json" -- "$cur")); return ;;
    --scale) COMPREPLY=($(compgen -W "z T index scaled percentile" -- "$cur")); return ;;
    --scores|--plot|--profile-csv) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --trials|--threads|--notes|--repair-limit|--tests) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--level --notes --format --trials --threads --repair --repair-limit --scores --scale --profile-csv
      --plot --tests --help --version" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _tessaline_cli tessaline-cli
