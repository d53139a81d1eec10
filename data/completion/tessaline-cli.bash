# bash completion of tessaline-cli: its options, their fixed values, and file
# names where a file is expected. Written by tessaline-cli-docs from the
# command line's table of options (scripts/generate-cli-docs).
_tessaline_cli() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  case $prev in
    --level) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9 all" -- "$cur")); return ;;
    --format) COMPREPLY=($(compgen -W "report csv long json" -- "$cur")); return ;;
    --scale) COMPREPLY=($(compgen -W "z T index scaled percentile" -- "$cur")); return ;;
    --cutoff) COMPREPLY=($(compgen -W "exceptionally-low below-average low-average" -- "$cur")); return ;;
    --ability-scale) COMPREPLY=($(compgen -W "z index" -- "$cur")); return ;;
    --metric) COMPREPLY=($(compgen -W "z T index scaled" -- "$cur")); return ;;
    --scores|--profile-csv|--plot) COMPREPLY=($(compgen -f -- "$cur")); return ;;
    --notes|--trials|--threads|--seeds|--repair-limit|--tests|--sheet|--difference-cutoff|--rule|--ability-correlations|--ability|--ability-band|--domain|--normative-n) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--level --notes --format --trials --threads --seeds --repair --repair-limit --scores --profile-csv --scale --tests --sheet --plot --cutoff --at-or-below --difference-cutoff --weaknesses-only --rule --ability-correlations --ability --ability-band --ability-scale --metric --domain --normative-n --norms-from-sample --help --version" -- "$cur"))
    return
  fi
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -o filenames -F _tessaline_cli tessaline-cli
