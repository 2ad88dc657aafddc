#!/bin/sh
# run-where-processor-has.sh FEATURE PROGRAM [ARGUMENTS...]: runs PROGRAM where the processor lists
# FEATURE (a flag in /proc/cpuinfo), and otherwise says so and exits 77, which the test counts as
# skipped.
feature="$1"
shift
if ! grep -qw "$feature" /proc/cpuinfo; then
  echo "this processor has no $feature: skipped"
  exit 77
fi
exec "$@"
