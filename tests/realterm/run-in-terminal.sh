#!/bin/sh
# Runs inside the terminal under test. It shows the terminal's own 16 colours
# and its cursor, runs the program, then shows them again in the same place, so
# that a screenshot before and one after must agree pixel for pixel. Each stage
# is announced by a file in SYNC_DIR ("before", "ended", "after"); the test
# answers with "go", "again" and "end".
#
#   run-in-terminal.sh SYNC_DIR PROGRAM [OPTION]...
sync_dir=$1
shift

# Row 1: sixteen bars of five blank cells in background colours 0..15. Row 3:
# a cell in reverse video at each end, from which the test finds the cells
# (with blank rows around them, so that no bar or cursor runs into them). The
# cursor rests in column 1 of row 5, in the terminal's own shape.
show_own_colours() {
  printf '\033[0m\033[H\033[2J'
  for colour in 40 41 42 43 44 45 46 47 100 101 102 103 104 105 106 107; do
    printf '\033[%sm     ' "$colour"
  done
  printf '\033[0m\033[3;1H\033[7m \033[3;80H \033[0m\033[5;1H'
}

await() {
  while [ ! -e "$sync_dir/$1" ]; do sleep 0.02; done
}

show_own_colours
: > "$sync_dir/before"
await go
"$@"
echo "$?" > "$sync_dir/status"
# The program's last screen stays on show until the test has seen it.
: > "$sync_dir/ended"
await again
show_own_colours
: > "$sync_dir/after"
await end
