#!/usr/bin/env bash
# Times six of Plinq's effect stages against the LV2 plug-ins Debian ships for the same jobs and prints the
# ratio table. Plinq's side is the peer* benchmarks of PlinqBench (bench/PeerStagesBench.cpp), the peers run
# in PlinqPeerHost (bench/Lv2PeerHost.cpp); both feed the same input (bench/PeerSignal.h: decaying noise
# bursts, 512-frame stereo blocks at 48 kHz) and report CPU microseconds per block. The sides alternate on one
# pinned core, round after round (the order flips every round), and the table shows medians; the ratio is
# the median of the rounds' own ratios.
#
#   bash bench/peers.sh [--rounds N] [--core N] [--min-time SECONDS] [--baseline GIT-REF]
#
# --baseline REF also builds REF's stages with the same benchmarks and times them in the same rounds, for a
# before/after comparison. The peers (calf-plugins, lsp-plugins-lv2, x42-plugins), lilv-utils and
# liblilv-dev are installed from Debian when missing.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

rounds=15
core=$(( $(nproc) - 1 ))
minTime=0.25
baseline=""
while (( $# )); do
    case $1 in
        --rounds) rounds=$2; shift 2 ;;
        --core) core=$2; shift 2 ;;
        --min-time) minTime=$2; shift 2 ;;
        --baseline) baseline=$2; shift 2 ;;
        *) echo "usage: bash bench/peers.sh [--rounds N] [--core N] [--min-time SECONDS] [--baseline GIT-REF]" >&2; exit 2 ;;
    esac
done

# The rows: stage | Plinq benchmark | peer | LV2 URI and control settings. Calf Filter's "res" is the Q,
# Calf's and LSP's gains are linear, LSP's filter type 2 is high-pass, 5 low shelf, 1 bell, 3 high shelf,
# 4 low-pass, mode 2 Butterworth, slope 1 fourth order.
calf=http://calf.sourceforge.net/plugins
lsp=http://lsp-plug.in/plugins/lv2
rows=(
    "Sweep, Clean low-pass|peerSweepCleanLp|Calf Filter, 12 dB low-pass|$calf/Filter mode=0 freq=1262 res=2.683"
    "Motion Jet|peerMotionJet|Calf Flanger|$calf/Flanger min_delay=1.5 mod_depth=1.9 mod_rate=0.5 feedback=0.5 amount=0.5"
    "Motion Phase|peerMotionPhase|Calf Phaser (6 stages)|$calf/Phaser base_freq=440 mod_depth=2880 mod_rate=0.5 feedback=0.5 stages=6 amount=0.5"
    "Space Plate|peerSpacePlate|Calf Reverb|$calf/Reverb amount=0.4"
    "Relay, 375 ms|peerRelay375|Calf Vintage Delay|$calf/VintageDelay timing=1 ms=375 subdiv=4 time_l=4 time_r=4 feedback=0.5 amount=0.3 mix_mode=0 medium=1"
    "Sculpt, 5 bands active|peerSculpt5Bands|LSP Parametric EQ x16 with the same 5 bands|$lsp/para_equalizer_x16_stereo ft_0=2 fm_0=2 s_0=1 f_0=80 ft_1=5 f_1=120 g_1=1.4125 ft_2=1 f_2=2500 g_2=0.631 q_2=1.5 ft_3=3 f_3=6000 g_3=1.778 ft_4=4 fm_4=2 s_4=1 f_4=15000"
)
# Closer matches than the table's peers, shown below it: Clean is 24 dB/octave at this setting, Phase has
# eight all-pass stages, and x42's fil4 has Sculpt's band layout (its high- and low-pass at 12 dB/octave).
extras=(
    "Calf Filter, 24 dB low-pass|$calf/Filter mode=1 freq=1262 res=2.683"
    "Calf Phaser (8 stages)|$calf/Phaser base_freq=440 mod_depth=2880 mod_rate=0.5 feedback=0.5 stages=8 amount=0.5"
    "x42 fil4 with the same 5 bands (12 dB/octave cuts)|http://gareus.org/oss/lv2/fil4#stereo HighPass=1 HPfreq=80 HPQ=0.7 LSfreq=120 LSgain=3 LSq=0.7 freq4=2500 gain4=-4 q4=1.5 HSfreq=6000 HSgain=5 HSq=0.7 LowPass=1 LPfreq=15000 LPQ=0.7"
)

# --- the peers and the host library, on demand
packages=(calf-plugins lsp-plugins-lv2 x42-plugins lilv-utils liblilv-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if (( ${#missing[@]} )); then
    echo "peers: installing ${missing[*]}" >&2
    sudo=(); (( EUID == 0 )) || sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
for row in "${rows[@]}" "${extras[@]}"; do
    uri=${row##*|}; uri=${uri%% *}
    lv2info "$uri" >/dev/null 2>&1 || { echo "peers: $uri is not installed" >&2; exit 1; }
done

# --- builds
source bench/builds.sh
buildTree PlinqBench PlinqPeerHost
bench=build/test/bench/PlinqBench
host=build/test/bench/PlinqPeerHost

baseBench=""
if [[ -n $baseline ]]; then
    # REF's sources with this checkout's peer benchmarks, so both sides run the same measurements.
    buildRef "$baseline" "$root/build/peers-baseline" bench/PeerSignal.h bench/PeerStagesBench.cpp
    baseBench="$root/build/peers-baseline/build/test/bench/PlinqBench"
fi

# --- rounds
filter="^($(for row in "${rows[@]}"; do IFS='|' read -r _ b _ _ <<<"$row"; printf '%s|' "$b"; done | sed 's/|$//'))\$"
hostArgs=()
for row in "${rows[@]}"; do
    IFS='|' read -r _ b _ peerArgs <<<"$row"
    read -r -a words <<<"$peerArgs"
    hostArgs+=(--peer "$b" "${words[@]}")
done
for i in "${!extras[@]}"; do
    IFS='|' read -r _ peerArgs <<<"${extras[$i]}"
    read -r -a words <<<"$peerArgs"
    hostArgs+=(--peer "extra$i" "${words[@]}")
done

results=$(mktemp)
trap 'rm -f "$results"' EXIT
runPlinq() # side binary
{
    taskset -c "$core" "$2" --benchmark_filter="$filter" --benchmark_min_time="$minTime" \
        --benchmark_format=csv --benchmark_time_unit=us 2>/dev/null \
        | awk -F, -v side="$1" -v r="$round" '$1 ~ /^"?peer/ { gsub(/"/, "", $1); print side, $1, $4, r }' >>"$results"
}
runPeers()
{
    taskset -c "$core" "$host" --min-time "$minTime" "${hostArgs[@]}" | awk -v r="$round" '{ print "peer", $1, $2, r }' >>"$results"
}
for (( round = 1; round <= rounds; ++round )); do
    printf 'peers: round %d of %d\r' "$round" "$rounds" >&2
    if (( round % 2 )); then
        runPlinq plinq "$bench"; [[ -z $baseBench ]] || runPlinq before "$baseBench"; runPeers
    else
        runPeers; [[ -z $baseBench ]] || runPlinq before "$baseBench"; runPlinq plinq "$bench"
    fi
done
echo >&2

# --- the table
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
values() { awk -v s="$1" -v k="$2" '$1 == s && $2 == k { print $3 }' "$results"; }
# The median over the rounds of a / b, the two sides taken from the same round.
ratio()
{
    awk -v a="$1" -v b="$2" -v k="$3" '$2 == k && $1 == a { x[$4] = $3 } $2 == k && $1 == b { y[$4] = $3 }
        END { for (r in x) if (r in y && y[r] > 0) print x[r] / y[r] }' "$results" | median
}
fmt() { awk -v v="$1" 'BEGIN { if (v >= 10) printf "%.0f", v; else printf "%.1f", v }'; }
fmtRatio() { awk -v v="$1" 'BEGIN { printf "%.2f", v }'; }
spread() { values "$1" "$2" | sort -g | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.1f-%.1f", lo, hi }'; }

echo "Plinq's stages and their LV2 peers, $(date +%Y-%m-%d): µs of CPU time per 512-frame stereo block at 48 kHz,"
echo "decaying noise bursts as input, $rounds rounds alternating on core $core, medians (the lowest and highest"
echo "round in brackets); the ratio is the median of the rounds' own ratios, below 1 where Plinq is cheaper."
echo
if [[ -n $baseBench ]]; then
    echo "| stage | before ($baseline) | Plinq | peer | peer | before / peer | Plinq / peer | Plinq / before |"
    echo "|---|---|---|---|---|---|---|---|"
else
    echo "| stage | Plinq | peer | peer | Plinq / peer |"
    echo "|---|---|---|---|---|"
fi
for row in "${rows[@]}"; do
    IFS='|' read -r stage b peerName _ <<<"$row"
    p=$(values plinq "$b" | median); q=$(values peer "$b" | median)
    cells="$(fmt "$p") ($(spread plinq "$b")) | $peerName | $(fmt "$q") ($(spread peer "$b"))"
    if [[ -n $baseBench ]]; then
        o=$(values before "$b" | median)
        echo "| $stage | $(fmt "$o") ($(spread before "$b")) | $cells | $(fmtRatio "$(ratio before peer "$b")") | $(fmtRatio "$(ratio plinq peer "$b")") | $(fmtRatio "$(ratio plinq before "$b")") |"
    else
        echo "| $stage | $cells | $(fmtRatio "$(ratio plinq peer "$b")") |"
    fi
done
echo
for i in "${!extras[@]}"; do
    IFS='|' read -r name _ <<<"${extras[$i]}"
    echo "Also: $name $(fmt "$(values peer "extra$i" | median)") µs."
done
cat <<'EOF'

Where the settings differ:
- Sweep: Clean at knob -0.4 (1262 Hz, resonance 0.6 = Q 2.68) is two two-pole low-passes in series (24 dB/octave
  past a tenth of the travel) and keeps its two-pole high-pass pair at 12 Hz in the path; Calf's 12 dB mode is
  one two-pole low-pass. Neither oversamples.
- Motion Jet: a flanger whose comb is one period of twice the hit's pitch (220 Hz hit: 1.5 to 3.4 ms at depth
  0.6), feedback through a 35 Hz high-pass and a saturator; Calf Flanger 1.5 ms + 1.9 ms sweep, feedback 0.5.
- Motion Phase: eight all-pass stages with a band-passed, saturated feedback path; Calf Phaser six stages.
- Space Plate: sixteen modulated delay lines after four diffuser stages, mix 0.4; Calf Reverb at its defaults
  (room size 2, 1.5 s), amount 0.4. No pre-delay on either side.
- Relay: 375 ms, feedback 0.5, mix 0.3, an 8 kHz low-pass and a 120 Hz high-pass in the loop; Calf Vintage
  Delay 375 ms on both sides (stereo), feedback 0.5, amount 0.3, its "Tape" medium (its filters in the loop).
- Sculpt: high-pass 80 Hz and low-pass 15 kHz (fourth-order Butterworth each), shelves at 120 Hz (+3 dB) and
  6 kHz (+5 dB), bell at 2.5 kHz (-4 dB, Q 1.5); LSP in IIR mode with the same five bands (Butterworth cuts,
  fourth order), the eleven others off, no analysis. No lookahead or latency on either side.
EOF
