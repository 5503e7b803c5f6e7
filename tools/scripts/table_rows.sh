# shellcheck shell=bash
# tools/scripts/table_rows.sh: sourced by the scripts that read a table of
# rows, one a line, cells split at '|' and padded with blanks to line up
# (tools/scripts/portability_matrix.sh, tools/scripts/baremetal_cost.sh).

# The cell without the blanks around it.
trim() { local v=$1; v=${v#"${v%%[![:space:]]*}"}; printf '%s' "${v%"${v##*[![:space:]]}"}"; }
