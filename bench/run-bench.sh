#!/usr/bin/env bash
# Measures what a door launch costs and writes the figures into
# BENCHMARKS.md, between its two figure markers:
#
#  1. builds the programs in Release three ways: linked dynamically, with
#     -static-libstdc++ -static-libgcc, and -static, as they are built by
#     default;
#  2. runs the in-process benchmarks (Google Benchmark) on a board on disk,
#     and the whole launch once more on a memory-backed one;
#  3. times whole processes with hyperfine on a 10-door and a 16,383-door
#     board: ZALTOM in each linking against the floor program, and 16
#     recorders started together against the same 16 launches one after
#     another, checking afterwards that every launch was counted;
#  4. times the launch as built against the floor on boards of 10, 100,
#     1,000, 4,000 and 16,383 doors, so that how the cost grows shows, and
#     counts the processor time and page faults of the 16,383-door launch
#     and the floor's with the kernel's counters (perf stat);
#  5. takes the peak memory of a 16,383-door run;
#  6. times zalto's views of the journal as whole processes on boards
#     with generated journals of 1,000, 100,000 and 1,000,000 launches,
#     beside awk doing the same count and wc -l on the same file, and
#     takes the peak memory of each.
#
#   bash bench/run-bench.sh
#
# BENCH_WORK sets the build directory (build-bench), under which the
# boards are laid out too; BENCH_RUNS the number of timed runs for the
# 10-door board (the larger board gets a tenth, at least 10).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=${BENCH_WORK:-$source_dir/build-bench}
report=$source_dir/BENCHMARKS.md
runs_small=${BENCH_RUNS:-300}
runs_large=$((runs_small / 10 < 10 ? 10 : runs_small / 10))
jobs=$(nproc)
results=$work/results
boards=$work/boards
# Every recorder of a batch has its own node, as on a host.
nodes=16
# The boards of the growth table, smallest first.
board_sizes="10 100 1000 4000 16383"
# The targets: the smallest board, and every larger one.
small_target=1.1
board_target=1.2
# The journals of the views, by their launches, on a board of 100 doors.
history_sizes="1000 100000 1000000"
history_doors=100
history_runs=3
# The views' targets on the largest journal: against awk's count and wc -l,
# peak memory at every size, and recent on the largest against the smallest.
views_to_awk=0.25
views_to_wc=20
views_peak_kib=32768
recent_growth=1.5

begin_marker='<!-- figures: written by make bench, everything up to the end marker is replaced -->'
end_marker='<!-- end of figures -->'

say() { printf '== %s\n' "$*" >&2; }

# --- Tools -------------------------------------------------------------------

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
  local missing=()
  command -v hyperfine >/dev/null 2>&1 || missing+=(hyperfine)
  command -v perf >/dev/null 2>&1 || missing+=(linux-perf)
  dpkg -s libbenchmark-dev >/dev/null 2>&1 || missing+=(libbenchmark-dev)
  [ ${#missing[@]} -eq 0 ] && return
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get install -y "${missing[@]}" >/dev/null ||
    { as_root apt-get update >/dev/null && as_root apt-get install -y "${missing[@]}" >/dev/null; }
}

# --- Builds ------------------------------------------------------------------

# A Release build; the linker flags are added to whatever the programs'
# own build files ask for.
build() {
  local directory=$1 linker=$2 static_programs=$3
  shift 3
  local log=$directory/build.log
  mkdir -p "$directory"
  if ! { cmake -S "$source_dir" -B "$directory" -DCMAKE_BUILD_TYPE=Release \
           "-DCMAKE_EXE_LINKER_FLAGS=$linker" "-DZALTO_STATIC_PROGRAMS=$static_programs" -DZALTO_BENCH=ON -DZALTO_TESTS=OFF &&
         cmake --build "$directory" -j "$jobs" --target "$@"; } >"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}

# --- Boards ------------------------------------------------------------------

# A board with menus already written, so that every timed run replaces
# files that exist, as on a host after its first launch, and with the
# journal ZALTO.LOG on, so that every launch, the floor's too, appends and
# forces its line.
lay_out_board() {
  local doors=$1 board=$boards/doors-$1
  rm -rf "$board"
  "$work/bench/zalto_board" "$board" "$doors"
  (cd "$board" && "$work/recorder/ZALTOM" 01 5)
  printf '%s\n' "$board"
}

door_for_node() { echo $(( ($1 - 1) % $2 + 1 )); }

# The two batch scripts of a board: node n launches door n, wrapping round
# on a board of fewer doors.
write_batches() {
  local board=$1 doors=$2 recorder=$3 node door
  # A recorder that fails fails the batch, so that hyperfine stops.
  echo 'pids=' >"$board/together.sh"
  echo 'set -e' >"$board/one-by-one.sh"
  for node in $(seq 1 $nodes); do
    door=$(door_for_node "$node" "$doors")
    printf '%s %02d %d & pids="$pids $!"\n' "$recorder" "$node" "$door" >>"$board/together.sh"
    printf '%s %02d %d\n' "$recorder" "$node" "$door" >>"$board/one-by-one.sh"
  done
  echo 'for pid in $pids; do wait "$pid" || exit 1; done' >>"$board/together.sh"
}

# The use counts of the doors the batches launch, one a line.
launched_counts() {
  local board=$1 doors=$2
  local shown=$((doors < nodes ? doors : nodes))
  awk -v last=$((4 * shown)) 'NR % 4 == 0 && NR <= last { gsub(/[ \r]/, ""); print }' "$board/ZALTO.STA"
}

# How many launches a door gets from one batch.
launches_per_batch() {
  local door=$1 doors=$2 node count=0
  for node in $(seq 1 $nodes); do
    [ "$(door_for_node "$node" "$doors")" -eq "$door" ] && count=$((count + 1))
  done
  echo $count
}

# --- Measuring ---------------------------------------------------------------

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max (seconds).
figure() { awk -F, -v name="$2" -v column="$3" '$1 == name { print $column }' "$1"; }
milliseconds() { awk -v seconds="$1" 'BEGIN { printf "%.2f", seconds * 1000 }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
at_most() { awk -v a="$1" -v b="$2" 'BEGIN { print (a <= b ? "met" : "missed") }'; }

# Each timed section starts with the disk at rest: what the builds and the
# sections before wrote is written back first, so that its writeback, which
# the kernel does in bursts long after the writes, is not timed with it.
settle_disk() { sync; }

# A timed command in a board's directory, its report added to a log; a
# command that fails stops the whole run with the log shown.
run_in_board() {
  local board=$1 log=$2
  shift 2
  settle_disk
  if ! (cd "$board" && "$@") >>"$log" 2>&1; then
    cat "$log" >&2
    exit 1
  fi
}

# hyperfine in a board's directory.
run_timed() {
  local board=$1 log=$2
  shift 2
  run_in_board "$board" "$log" hyperfine -N --style basic "$@"
}

time_launches() {
  local board=$1 doors=$2 runs=$3 warmup=$4
  local bbs rip floor_arguments
  bbs=$(stat -c %s "$board/DISP/DOORS.BBS")
  rip=$(stat -c %s "$board/DISP/DOORS.RIP")
  floor_arguments="WCWORK/NODE1/DOOR.SYS DISP $bbs $rip"
  say "whole processes, $doors doors"
  run_timed "$board" "$results/launch-$doors.txt" --warmup "$warmup" --runs "$runs" \
    --export-csv "$results/launch-$doors.csv" \
    -n floor "$work/bench/zalto_floor $floor_arguments" \
    -n floor-static "$work-static/bench/zalto_floor $floor_arguments" \
    -n ZALTOM "$work/recorder/ZALTOM 01 5" \
    -n ZALTOM-semistatic "$work-semistatic/recorder/ZALTOM 01 5" \
    -n ZALTOM-static "$work-static/recorder/ZALTOM 01 5"
}

# Times the two batches and checks that every launch of the timed and
# warm-up batches together was counted.
time_batches() {
  local board=$1 doors=$2 runs=$3 warmup=$4
  say "16 recorders together and one after another, $doors doors"
  write_batches "$board" "$doors" "$work-static/recorder/ZALTOM"
  local before after
  before=$(launched_counts "$board" "$doors")
  run_timed "$board" "$results/batch-$doors.txt" --warmup "$warmup" --runs "$runs" \
    --export-csv "$results/batch-together-$doors.csv" -n together "sh together.sh"
  after=$(launched_counts "$board" "$doors")
  local batches=$((runs + warmup)) door=1 lost=0 old new
  while read -r old && read -r new <&3; do
    local expected=$((old + batches * $(launches_per_batch "$door" "$doors")))
    [ "$new" -eq "$expected" ] || lost=$((lost + expected - new))
    door=$((door + 1))
  done <<<"$before" 3<<<"$after"
  echo "$lost" >"$results/batch-lost-$doors.txt"
  run_timed "$board" "$results/batch-$doors.txt" --warmup "$warmup" --runs "$runs" \
    --export-csv "$results/batch-one-by-one-$doors.csv" -n one-by-one "sh one-by-one.sh"
}

# The timed runs of a board of the growth table: those of the 10-door
# board up to 1,000 doors, fewer on the larger boards, never fewer than
# the 16,383-door board's.
growth_runs() {
  local doors=$1 runs
  runs=$((runs_small * 10 / (doors < 1000 ? 10 : doors / 100)))
  [ "$runs" -lt "$runs_large" ] && runs=$runs_large
  echo "$runs"
}

# The rounds of a board of the growth table. Within a round the two run
# by run in turn (bench/alternate.c), so that a burst of other work on the
# machine, the disk's writeback above all, weighs on both alike; each
# program's figure is the median of its rounds' medians.
growth_rounds=3

# The launch as built against the floor linked the same way, on one board
# of the growth table.
time_growth() {
  local board=$1 doors=$2 runs round
  runs=$(growth_runs "$doors")
  local bbs rip
  bbs=$(stat -c %s "$board/DISP/DOORS.BBS")
  rip=$(stat -c %s "$board/DISP/DOORS.RIP")
  say "growth, $doors doors, $runs runs in $growth_rounds rounds"
  local log=$results/growth-$doors.txt
  for round in $(seq 1 $growth_rounds); do
    run_in_board "$board" "$log" "$work/bench/zalto_alternate" $((runs / growth_rounds)) 5 \
      "$results/growth-$doors-$round.csv" floor-static ZALTOM-static \
      -- "$work-static/bench/zalto_floor" WCWORK/NODE1/DOOR.SYS DISP "$bbs" "$rip" \
      -- "$work-static/recorder/ZALTOM" 01 5
  done
}

# The median of a program's round medians on a board, in seconds.
growth_median() {
  local doors=$1 name=$2 round
  for round in $(seq 1 $growth_rounds); do
    figure "$results/growth-$doors-$round.csv" "$name" 4
  done | sort -g | awk '{ value[NR] = $1 } END { print value[int((NR + 1) / 2)] }'
}

# perf stat's counters of one program, repeated: task-clock in
# milliseconds and page faults, one line "task-clock,page-faults"; empty
# when the kernel lets no counter be read.
counted() {
  local board=$1
  shift
  local csv=$results/counters.csv
  if ! (cd "$board" && perf stat -r "$runs_large" -x, -e task-clock,page-faults -o "$csv" "$@") \
    >/dev/null 2>&1; then
    return
  fi
  awk -F, '$3 == "task-clock" { clock = $1 } $3 == "page-faults" { faults = $1 }
           END { if (clock != "" && faults != "") printf "%.2f,%d\n", clock, faults }' "$csv"
}

count_launches() {
  local board=$1 bbs rip
  bbs=$(stat -c %s "$board/DISP/DOORS.BBS")
  rip=$(stat -c %s "$board/DISP/DOORS.RIP")
  say "kernel counters, 16,383 doors"
  counters_floor=$(counted "$board" "$work-static/bench/zalto_floor" WCWORK/NODE1/DOOR.SYS DISP "$bbs" "$rip")
  counters_recorder=$(counted "$board" "$work-static/recorder/ZALTOM" 01 5)
}

peak_memory() {
  local board=$1 build=$2
  (cd "$board" && "$work/bench/zalto_peak" "$build/recorder/ZALTOM" 01 5) | awk '{ print $1 }'
}

# --- The journal's views ---------------------------------------------------------

# The README's way of counting the journal's launches by caller, as the
# views count them but for the lines they leave out.
awk_count='$2=="launch"{n[$6]++; d[$6 SUBSEP $4]=1} $2=="end"{s[$3]+=$5} END{for(c in n) print n[c], c}'

# The views timed, by name: the command's arguments to zalto.
view_names=("report --by caller" "report" "web" "recent" "check")
view_arguments=("report --by caller --format json" "report --format json" "web page.html"
  "recent" "check")

# A board of 100 doors whose journal holds `launches` launches with their
# ends, the last of them today.
lay_out_history() {
  local launches=$1 board=$boards/history-$1
  rm -rf "$board"
  "$work/bench/zalto_board" "$board" "$history_doors" "$launches" "$(date +%F)"
  printf '%s\n' "$board"
}

# Every view, awk's count and wc -l on one board, each run in turn with the
# page cache warm (one warm-up run each); then the peak memory of each.
time_views() {
  local launches=$1 board=$2 zalto=$work/tool/zalto index
  say "the journal's views, $launches launches"
  local commands=()
  for index in "${!view_names[@]}"; do
    commands+=(-n "${view_names[$index]}" "$zalto ${view_arguments[$index]}")
  done
  run_timed "$board" "$results/views-$launches.txt" --warmup 1 --runs "$history_runs" \
    --export-csv "$results/views-$launches.csv" "${commands[@]}" \
    -n awk "awk -F'\t' '$awk_count' ZALTO.LOG" -n "wc -l" "wc -l ZALTO.LOG"
  # The program's own output comes first: the figure is the last line.
  for index in "${!view_names[@]}"; do
    # shellcheck disable=SC2086 # the arguments are words
    (cd "$board" && "$work/bench/zalto_peak" "$zalto" ${view_arguments[$index]}) |
      tail -n 1 | awk '{ print $1 }' >"$results/views-peak-$launches-$index.txt"
  done
  (cd "$board" && "$work/bench/zalto_peak" awk -F'\t' "$awk_count" ZALTO.LOG) |
    tail -n 1 | awk '{ print $1 }' >"$results/views-peak-$launches-awk.txt"
  stat -c %s "$board/ZALTO.LOG" >"$results/views-bytes-$launches.txt"
}

# A view's median on a journal, in seconds.
view_median() { figure "$results/views-$1.csv" "$2" 4; }

# Google Benchmark's CSV after its context lines: name,iterations,
# real_time,cpu_time,time_unit,bytes_per_second,...
in_process_rows() {
  awk -F, '/^name,/ { table = 1; next }
           table { gsub(/"/, "", $1) }
           table && $1 !~ /_cv$/ { printf "| %s | %.1f %s | %.1f |\n", $1, $3, $5, $6 / 1048576 }' "$1"
}

in_process_time() {
  awk -F, -v name="\"$2\"" '$1 == name { print $3 }' "$1"
}

# --- The report ----------------------------------------------------------------

machine_table() {
  local cpu
  cpu=$(awk -F': ' '/^model name/ { print $2; exit }' /proc/cpuinfo)
  echo "| | |"
  echo "|---|---|"
  echo "| date | $(date -u '+%Y-%m-%d %H:%M UTC') |"
  echo "| CPU | ${cpu:-unknown} |"
  echo "| cores | $(nproc) |"
  echo "| memory | $(awk '/^MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) |"
  echo "| kernel | $(uname -sr) |"
  echo "| compiler | $(c++ --version | head -n 1) |"
  echo "| file system of the boards | $(df -PT "$boards" | awk 'NR == 2 { print $2 }') |"
  echo "| load average at the start | $load_at_start |"
  echo "| load average at the end | $load_at_end |"
}

launch_table() {
  local doors=$1 csv=$results/launch-$1.csv name floor
  echo "| program | median | mean ± σ | user | system | median to the floor |"
  echo "|---|---|---|---|---|---|"
  for name in floor floor-static ZALTOM ZALTOM-semistatic ZALTOM-static; do
    case $name in
      *-static) floor=floor-static ;;
      *) floor=floor ;;
    esac
    printf '| %s | %s ms | %s ± %s ms | %s ms | %s ms | %s |\n' "$name" \
      "$(milliseconds "$(figure "$csv" $name 4)")" \
      "$(milliseconds "$(figure "$csv" $name 2)")" "$(milliseconds "$(figure "$csv" $name 3)")" \
      "$(milliseconds "$(figure "$csv" $name 5)")" "$(milliseconds "$(figure "$csv" $name 6)")" \
      "$(ratio "$(figure "$csv" $name 4)" "$(figure "$csv" $floor 4)")"
  done
}

# The ZALTOM of the three linkings with the smallest median on a board.
fastest_linking() {
  awk -F, '$1 ~ /^ZALTOM/ && (best == "" || $4 < low) { best = $1; low = $4 } END { print best }' \
    "$results/launch-$1.csv"
}

floor_of() {
  case $1 in
    *-static) echo floor-static ;;
    *) echo floor ;;
  esac
}

launch_ratio() {
  local csv=$results/launch-$1.csv
  ratio "$(figure "$csv" "$2" 4)" "$(figure "$csv" "$(floor_of "$2")" 4)"
}

batch_table() {
  local doors together one_by_one
  echo "| board | 16 together (median) | 16 one after another (median) | together to one after another | launches lost |"
  echo "|---|---|---|---|---|"
  for doors in 10 16383; do
    local label=$doors
    [ "$doors" -eq 16383 ] && label=16,383
    together=$(figure "$results/batch-together-$doors.csv" together 4)
    one_by_one=$(figure "$results/batch-one-by-one-$doors.csv" one-by-one 4)
    printf '| %s doors | %s ms | %s ms | %s | %s |\n' "$label" "$(milliseconds "$together")" \
      "$(milliseconds "$one_by_one")" "$(ratio "$together" "$one_by_one")" \
      "$(cat "$results/batch-lost-$doors.txt")"
  done
}

batch_ratio() {
  ratio "$(figure "$results/batch-together-$1.csv" together 4)" \
    "$(figure "$results/batch-one-by-one-$1.csv" one-by-one 4)"
}

targets_table() {
  local small_best large_best small_default large_default
  small_best=$(fastest_linking 10)
  large_best=$(fastest_linking 16383)
  small_default=$(launch_ratio 10 ZALTOM-static)
  large_default=$(launch_ratio 16383 ZALTOM-static)
  local per_door growth
  growth=$(ratio "$(in_process_time "$results/in-process-memory.csv" wholeLaunch/16383_median)" \
                 "$(in_process_time "$results/in-process-memory.csv" wholeLaunch/1000_median)")
  per_door=$(awk -v g="$growth" 'BEGIN { printf "%.2f", g / 16.383 }')
  local together_small together_large lost_small lost_large
  together_small=$(batch_ratio 10)
  together_large=$(batch_ratio 16383)
  lost_small=$(cat "$results/batch-lost-10.txt")
  lost_large=$(cat "$results/batch-lost-16383.txt")
  local counted=missed
  [ "$lost_small" -eq 0 ] && [ "$lost_large" -eq 0 ] && counted=met
  echo "| target | measured | |"
  echo "|---|---|---|"
  echo "| 10 doors: ZALTOM at most $small_target times the floor (medians, default build, run by run in turn) | $(growth_ratio 10) (growth table); in the linking table $small_default as built, fastest linking $small_best, $(launch_ratio 10 "$small_best") | $(at_most "$(growth_ratio 10)" "$small_target") |"
  echo "| 16,383 doors: at most $board_target times the floor | $(growth_ratio 16383) (growth table); in the linking table $large_default as built, fastest linking $large_best, $(launch_ratio 16383 "$large_best") | $(at_most "$(growth_ratio 16383)" "$board_target") |"
  echo "| every board between, 100 to 4,000 doors, at most $board_target times the floor (growth table) | highest $(highest_growth_ratio) | $(at_most "$(highest_growth_ratio)" "$board_target") |"
  echo "| in-process cost growing no faster than the doors: 16,383 against 1,000 doors at most 1.2 times 16.383 times | ${growth} times (${per_door} of the size ratio), medians on a memory-backed board | $(at_most "$per_door" 1.2) |"
  echo "| 16 recorders together no longer than one after another | $together_small (10 doors), $together_large (16,383 doors) | $(at_most "$together_small" 1) (10), $(at_most "$together_large" 1) (16,383) |"
  echo "| every launch of the batches counted | $lost_small and $lost_large lost | $counted |"
  echo "| peak memory of a 16,383-door run under 8 MiB | $peak_default KiB as built (-static-pie), $peak_dynamic KiB dynamic | $(at_most "$peak_default" 8191) as built, $(at_most "$peak_dynamic" 8191) dynamic |"
  local views
  views=$(in_process_time "$results/history.csv" BM_HistorySinceReset_median)
  echo "| zalto report's views of a journal of 1,000,000 launches in under a second (in process) | $(awk -v t="$views" 'BEGIN { printf "%.0f", t }') ms | $(at_most "$views" 1000) |"
  views_targets
}

# The views' targets, on the largest journal.
views_targets() {
  local largest=${history_sizes##* } smallest=${history_sizes%% *} name awk_time wc_time time
  awk_time=$(view_median "$largest" awk)
  wc_time=$(view_median "$largest" "wc -l")
  for name in "report --by caller" report web check; do
    time=$(view_median "$largest" "$name")
    echo "| zalto $name on $(with_commas "$largest") launches within $views_to_awk times awk's count and $views_to_wc times wc -l (medians) | $(ratio "$time" "$awk_time") times awk, $(ratio "$time" "$wc_time") times wc -l | $(at_most "$(ratio "$time" "$awk_time")" "$views_to_awk") (awk), $(at_most "$(ratio "$time" "$wc_time")" "$views_to_wc") (wc -l) |"
  done
  local highest=0 launches index peak
  for launches in $history_sizes; do
    for index in "${!view_names[@]}"; do
      peak=$(cat "$results/views-peak-$launches-$index.txt")
      [ "$peak" -gt "$highest" ] && highest=$peak
    done
  done
  echo "| peak memory of every view under 32 MiB at every journal size | highest $highest KiB | $(at_most "$highest" "$views_peak_kib") |"
  local growth
  growth=$(ratio "$(view_median "$largest" recent)" "$(view_median "$smallest" recent)")
  echo "| zalto recent on $(with_commas "$largest") launches within $recent_growth times its time on $(with_commas "$smallest") | $growth | $(at_most "$growth" "$recent_growth") |"
}

# Each view's median and peak memory on each journal, awk and wc -l beside.
views_table() {
  local launches index
  echo "| command | $(for launches in $history_sizes; do printf '%s launches | ' "$(with_commas "$launches")"; done | sed 's/ | $//') |"
  echo "|---|$(for launches in $history_sizes; do printf -- '---|'; done)"
  for index in "${!view_names[@]}"; do
    printf '| zalto %s |' "${view_arguments[$index]}"
    for launches in $history_sizes; do
      printf ' %s ms, %s KiB |' "$(milliseconds "$(view_median "$launches" "${view_names[$index]}")")" \
        "$(cat "$results/views-peak-$launches-$index.txt")"
    done
    echo
  done
  printf '| awk, the count by caller |'
  for launches in $history_sizes; do
    printf ' %s ms, %s KiB |' "$(milliseconds "$(view_median "$launches" awk)")" \
      "$(cat "$results/views-peak-$launches-awk.txt")"
  done
  echo
  printf '| wc -l |'
  for launches in $history_sizes; do
    printf ' %s ms |' "$(milliseconds "$(view_median "$launches" "wc -l")")"
  done
  echo
  printf '| the journal |'
  for launches in $history_sizes; do
    printf ' %s MB |' "$(awk -v b="$(cat "$results/views-bytes-$launches.txt")" 'BEGIN { printf "%.1f", b / 1e6 }')"
  done
  echo
}

# 16383 as 16,383.
with_commas() { echo "$1" | sed ':more; s/\B[0-9]\{3\}\>/,&/; t more'; }

growth_ratio() {
  ratio "$(growth_median "$1" ZALTOM-static)" "$(growth_median "$1" floor-static)"
}

# The highest ratio of the boards past the smallest.
highest_growth_ratio() {
  local doors highest=0
  for doors in $board_sizes; do
    # The smallest and the largest board have targets of their own.
    [ "$doors" -eq 10 ] || [ "$doors" -eq 16383 ] && continue
    highest=$(awk -v a="$highest" -v b="$(growth_ratio "$doors")" 'BEGIN { print (b > a ? b : a) }')
  done
  echo "$highest"
}

growth_table() {
  local doors
  echo "| doors | floor-static (median) | ZALTOM-static (median) | to the floor | runs of each |"
  echo "|---|---|---|---|---|"
  for doors in $board_sizes; do
    printf '| %s | %s ms | %s ms | %s | %s |\n' "$(with_commas "$doors")" \
      "$(milliseconds "$(growth_median "$doors" floor-static)")" \
      "$(milliseconds "$(growth_median "$doors" ZALTOM-static)")" "$(growth_ratio "$doors")" \
      "$(( $(growth_runs "$doors") / growth_rounds * growth_rounds ))"
  done
}

counters_row() {
  local name=$1 counters=$2
  if [ -z "$counters" ]; then
    echo "| $name | not counted | not counted |"
  else
    echo "| $name | ${counters%,*} ms | ${counters#*,} |"
  fi
}

counters_table() {
  echo "| program | task-clock (mean of $runs_large) | page faults |"
  echo "|---|---|---|"
  counters_row floor-static "$counters_floor"
  counters_row ZALTOM-static "$counters_recorder"
}

figures() {
  echo "$begin_marker"
  echo
  echo "## Machine"
  echo
  machine_table
  echo
  echo "## Targets"
  echo
  targets_table
  echo
  echo "## One launch, whole process"
  echo
  echo "hyperfine, $runs_small runs on the 10-door board and $runs_large on the 16,383-door board;" \
       "each ZALTOM is compared with the floor linked the same way (the dynamic floor loads only" \
       "the C library). ZALTOM linked dynamically, then with -static-libstdc++ -static-libgcc, then -static-pie" \
       "(ZALTOM-static, the default build)."
  echo
  echo "### 10 doors"
  echo
  launch_table 10
  echo
  echo "### 16,383 doors"
  echo
  launch_table 16383
  echo
  echo "Fastest start (10 doors): $(fastest_linking 10)."
  echo
  echo "## How the cost grows"
  echo
  echo "ZALTOM as built (-static-pie) against the floor linked the same way, one board after another," \
       "each board in $growth_rounds rounds in which the two run by run in turn (bench/alternate.c);" \
       "the medians of the rounds' medians. The targets are judged by these figures."
  echo
  growth_table
  echo
  echo "The kernel's counters of the 16,383-door launch (perf stat, -static-pie both):"
  echo
  counters_table
  echo
  echo "## 16 recorders at once"
  echo
  echo "Node n launches door n (door (n - 1) mod 10 + 1 on the 10-door board); ZALTOM as built (-static-pie)." \
       "Launches lost counts the use counts missing after all timed and warm-up batches of 16 together."
  echo
  batch_table
  echo
  echo "## Peak memory, 16,383 doors"
  echo
  echo "| program | maximum resident set size |"
  echo "|---|---|"
  echo "| ZALTOM linked dynamically | $peak_dynamic KiB |"
  echo "| ZALTOM -static-libstdc++ -static-libgcc | $peak_semistatic KiB |"
  echo "| ZALTOM -static-pie, as built | $peak_default KiB |"
  echo
  echo "## In process"
  echo
  echo "Google Benchmark on the real platform, board on the disk (fsync included):" \
       "time per launch or step, and the bytes read and written per second."
  echo
  echo "| benchmark / doors | time | MiB/s |"
  echo "|---|---|---|"
  in_process_rows "$results/in-process-disk.csv"
  echo
  echo "The whole launch once more on a memory-backed board (/dev/shm), where fsync costs nothing:"
  echo
  echo "| benchmark / doors | time | MiB/s |"
  echo "|---|---|---|"
  in_process_rows "$results/in-process-memory.csv"
  echo
  echo "## The journal's views"
  echo
  echo "Google Benchmark (bench/history_bench.cpp): zalto report's views of a generated journal of" \
       "1,000,000 launches, each with its end (2,000,001 event lines, 96.7 MB), in memory; medians of 3."
  echo
  echo "| benchmark | time | MiB/s |"
  echo "|---|---|---|"
  in_process_rows "$results/history.csv"
  echo
  echo "### As whole processes"
  echo
  echo "hyperfine, medians of $history_runs runs after a warm-up run (the page cache warm), every" \
       "command run in turn on the same board of $history_doors doors, 500 callers and 16 nodes," \
       "whose journal holds the launches, each with its end but for one in 10,000 (a killed run)," \
       "spread over the 1,000 days up to today; peak memory by bench/peak.cpp. awk is the" \
       "README's count by caller: \`awk -F'\\t' '$awk_count' ZALTO.LOG\` ($(awk -W version 2>&1 | head -1 | cut -d' ' -f1-2))." \
       "The machine runs other builds meanwhile: the figures move by a tenth or more from run to run."
  echo
  views_table
  echo
  echo "$end_marker"
}

write_report() {
  local generated=$results/figures.md
  figures >"$generated"
  if [ -f "$report" ] && grep -qF "$begin_marker" "$report" && grep -qF "$end_marker" "$report"; then
    awk -v begin="$begin_marker" -v end="$end_marker" -v generated="$generated" '
      $0 == begin { while ((getline line < generated) > 0) print line; skipping = 1; next }
      $0 == end { skipping = 0; next }
      !skipping { print }' "$report" >"$report.new"
    mv "$report.new" "$report"
  else
    { echo "# Benchmarks"; echo; cat "$generated"; } >"$report"
  fi
  say "figures written to $report"
}

# --- The run -----------------------------------------------------------------

load_at_start=$(cut -d' ' -f1-3 /proc/loadavg)
install_missing

say "building in $work"
build "$work" "" OFF ZALTOM ZAINITM zalto zalto_bench zalto_floor zalto_peak zalto_board \
  zalto_history_bench zalto_alternate
build "$work-semistatic" "-static-libstdc++ -static-libgcc" OFF ZALTOM ZAINITM
# The default build links the programs static and position-independent,
# and the floor beside them the same way: ZALTO_STATIC_PROGRAMS puts
# -static-pie after the -pie every program is linked with, where a linker
# flag of the build would stand before it and be overridden.
build "$work-static" "" ON ZALTOM ZAINITM zalto_floor

rm -rf "$results"
mkdir -p "$results" "$boards"

say "in-process benchmarks"
ZALTO_BENCH_DIR=$boards "$work/bench/zalto_bench" \
  --benchmark_out="$results/in-process-disk.csv" --benchmark_out_format=csv >&2
memory_root=/dev/shm
[ -d "$memory_root" ] || memory_root=$boards
# Repeated, and judged by the medians: a single run of the 1,000-door
# launch varies by a fifth with the other work on the machine.
ZALTO_BENCH_DIR=$memory_root "$work/bench/zalto_bench" --benchmark_filter='^wholeLaunch' \
  --benchmark_repetitions=7 --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/in-process-memory.csv" --benchmark_out_format=csv >&2

say "the journal's views"
"$work/bench/zalto_history_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_out="$results/history.csv" --benchmark_out_format=csv >&2

small=$(lay_out_board 10)
large=$(lay_out_board 16383)

time_launches "$small" 10 "$runs_small" 20
time_launches "$large" 16383 "$runs_large" 3
time_batches "$small" 10 "$((runs_small / 5))" 5
time_batches "$large" 16383 "$((runs_large / 2 < 5 ? 5 : runs_large / 2))" 1

for doors in $board_sizes; do
  case $doors in
    10) board=$small ;;
    16383) board=$large ;;
    *) board=$(lay_out_board "$doors") ;;
  esac
  time_growth "$board" "$doors"
done
count_launches "$large"

say "peak memory"
peak_dynamic=$(peak_memory "$large" "$work")
peak_semistatic=$(peak_memory "$large" "$work-semistatic")
peak_default=$(peak_memory "$large" "$work-static")

for launches in $history_sizes; do
  time_views "$launches" "$(lay_out_history "$launches")"
done

load_at_end=$(cut -d' ' -f1-3 /proc/loadavg)
write_report
sed -n "/^## Targets/,/^## One launch/p" "$report" | sed '$d' >&2
