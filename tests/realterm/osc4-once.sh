#!/bin/sh
# One palette change with nothing after it but SUFFIX: the screen is cleared
# in background colour 4, then colour 4 is set to red by an OSC 4 ended with
# TERMINATOR (both as printf escapes). Run by run-in-terminal.sh in place of
# the program; waits to be ended.
#
#   osc4-once.sh TERMINATOR SUFFIX
printf '\033[?25l\033[44m\033[2J'
sleep 0.3
printf "\033]4;4;rgb:ff/00/00$1$2"
exec sleep 60
