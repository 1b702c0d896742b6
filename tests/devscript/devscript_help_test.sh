#!/usr/bin/env bash
# ./dev.sh --help, -h and help print the usage (the script's opening comment) and exit 0, before
# anything is installed or built; an unknown command is refused with status 2.
#   devscript_help_test.sh SOURCE_DIR
set -uo pipefail
dev=$1/dev.sh
status=0
for asked in --help -h help; do
  out=$("$dev" "$asked" 2>&1); code=$?
  [ "$code" -eq 0 ] || { echo "dev.sh $asked: status $code"; status=1; }
  case "$out" in
    "Sets up a Debian"*) ;;
    *) echo "dev.sh $asked printed: ${out:0:200}"; status=1 ;;
  esac
  for command in play test build sanitize fuzz web serve bench; do
    grep -q "^  ./dev.sh $command" <<<"$out" || { echo "dev.sh $asked leaves out $command"; status=1; }
  done
  grep -q '^#' <<<"$out" && { echo "dev.sh $asked printed the comment's marks"; status=1; }
done
"$dev" no-such-command >/dev/null 2>&1; code=$?
[ "$code" -eq 2 ] || { echo "dev.sh no-such-command: status $code, not 2"; status=1; }
exit $status
