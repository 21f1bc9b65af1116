#!/usr/bin/env bash
# Builds the suite and runs either its main job on the bundled demo data or every test.
#   ./suite.sh demo    install what is missing, build, run the main job on demo/
#   ./suite.sh test    install what is missing, build, run every test
#   ./suite.sh asan    the core tests again under AddressSanitizer and UBSan
#   ./suite.sh tsan    the tests that run several threads (run contexts, formulas, PDF pages, two report runs, packing ahead, the web users tables) under ThreadSanitizer
#   ./suite.sh bench   install what is missing, build, run every benchmark
#   ./suite.sh fuzz [S] build every libFuzzer target with clang in build-fuzz and fuzz each S seconds
#                      (3 by default) from its stored corpus (CI replays the corpora in the asan tree)
#   ./suite.sh package install what is missing, build, write the installer and its package in build/package,
#                      and the self-installing Lumidesk-install.run
#   ./suite.sh site    install what is missing, build, start nginx and the web report server over
#                      the demo reports, print the address and the logins; Ctrl-C stops them
#   ./suite.sh site --nodes 2   the same site served by two server processes sharing PostgreSQL
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
BUILD="${LUMI_BUILD_DIR:-$ROOT/build}"
MODE="${1:-demo}"
if [[ "$MODE" == asan ]]; then
  # A second build tree: core code only (no Qt), with the sanitizers
  # (LUMI_BUILD_GUI=ON adds the windows and their tests).
  BUILD="${LUMI_BUILD_DIR:-$ROOT/build-asan}"
  export LUMI_SANITIZE=ON LUMI_BUILD_GUI="${LUMI_BUILD_GUI:-OFF}" LUMI_BUILD_TYPE=None
  # The sanitizers' instrumentation makes g++ 12 see uninitialized members
  # inside libstdc++ (std::regex); the warning-free gate is the main build.
  export LUMI_WERROR="${LUMI_WERROR:-OFF}"
elif [[ "$MODE" == tsan ]]; then
  # A third build tree: core code only, ThreadSanitizer, only the tests that
  # run several threads.
  BUILD="${LUMI_BUILD_DIR:-$ROOT/build-tsan}"
  export LUMI_TSAN=ON LUMI_BUILD_GUI=OFF LUMI_BUILD_TYPE=None LUMI_BUILD_TARGETS="run_context_tests qyformula_thread_tests pdfwriter_tests report_thread_tests text_connector_tests TextFileFeed MemoryFeed qylang_fr pressvane pressvane_users_tests"
  export LUMI_WERROR="${LUMI_WERROR:-OFF}"
fi

# Debian packages the build, the tests and the demo need.
PACKAGES=(
  libmicrohttpd-dev nginx nodejs
  build-essential cmake ninja-build ccache pkg-config clang-format
  # The sanitized trees' linker.
  mold
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev
  zlib1g-dev libpng-dev libjpeg-dev
  libfontconfig-dev libfreetype-dev libharfbuzz-dev fonts-liberation2 fonts-dejavu-core libcairo2-dev
  sqlite3 libsqlite3-dev qpdf poppler-utils
  zint zbar-tools libwmf-bin fonts-urw-base35
  emf2svg
  python3-num2words python3-openpyxl python3-xlwt
  libzip-dev libxml2-dev libxml2-utils libfreexl-dev
  libsodium-dev libpq-dev
  # The languages' orders of names in the lists (collation).
  libicu-dev
  postgresql-15 odbc-postgresql unixodbc unixodbc-dev libsqliteodbc mdbtools mdbtools-dev
  libcurl4-openssl-dev python3-aiosmtpd openssl unzip
  libcups2-dev cups-daemon cups-client
  python3-pil python3-html5lib chromium
  xvfb xauth
  python3-reportlab python3-pypdf
  libxlsxwriter-dev python3-docx unrtf libreoffice-writer-nogui libreoffice-calc-nogui
  # LibreOffice's metric-compatible stand-ins for the office default fonts: without them it lays
  # Word tables out in a wider font and breaks their words across lines.
  fonts-crosextra-carlito fonts-crosextra-caladea
  xvfb xauth x11-apps netpbm xclip
  libcurl4 libcups2
  libqt6sql6-sqlite qt6-tools-dev
  qt6-multimedia-dev gstreamer1.0-tools gstreamer1.0-libav
  dbus python3-dbus python3-gi
  # The stand-alone archive viewer asks the desktop for a link's handler (xdg-mime).
  xdg-utils
  # The installer's routines: launchers, file types, bus services, the lessons' decoder.
  desktop-file-utils xdg-utils shared-mime-info libglib2.0-bin dbus-daemon dbus-bin gstreamer1.0-tools gstreamer1.0-libav
  # The flat library's display companion (cairo-xlib) and the test program hosting its preview (Xlib).
  libx11-dev
  # A window manager for the test of bringing a window to the front through it.
  openbox xdotool x11-utils
  # Qt's own texts (buttons, the file dialog) in French.
  qt6-translations-l10n
  # The tool buttons' standard pictures (go-first, document-print...): GNOME's icon theme, LGPL-3 or
  # CC-BY-SA-3.0; the programs show pictures of their own where it is missing.
  adwaita-icon-theme
)

# "./suite.sh fuzz" only: clang, and its libFuzzer and sanitizer runtimes (only recommended by clang).
if [[ "$MODE" == fuzz ]]; then
  PACKAGES+=(clang libclang-rt-14-dev)
fi

install_missing() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  if ((${#missing[@]})); then
    echo "Installing missing packages: ${missing[*]}"
    local SUDO=""
    [[ $(id -u) -ne 0 ]] && SUDO="sudo"
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

build() {
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_COMPILERCHECK=content
  local start=$SECONDS
  cmake -S "$ROOT" -B "$BUILD" -G Ninja \
    -DCMAKE_BUILD_TYPE="${LUMI_BUILD_TYPE:-Release}" \
    -DLUMI_SANITIZE="${LUMI_SANITIZE:-OFF}" \
    -DLUMI_TSAN="${LUMI_TSAN:-OFF}" \
    -DLUMI_BUILD_GUI="${LUMI_BUILD_GUI:-ON}" \
    -DLUMI_UNITY_BUILD="${LUMI_UNITY_BUILD:-ON}" \
    -DLUMI_WERROR="${LUMI_WERROR:-ON}" >/dev/null
  cmake --build "$BUILD" -j "$(nproc)" ${LUMI_BUILD_TARGETS:+--target $LUMI_BUILD_TARGETS}
  echo "Build took $((SECONDS - start)) s"
  command -v ccache >/dev/null && ccache --show-stats 2>/dev/null | grep -iE "hits|misses" | head -3 || true
}

# Two passes started together (.ci/run builds the ThreadSanitizer tree beside
# the sanitized tests) install one after the other: apt-get takes one at a time.
exec 9>"${TMPDIR:-/tmp}/lumi-suite-install.lock"
flock 9
install_missing
flock -u 9
if [[ "$MODE" == fuzz ]]; then
  exec "$ROOT/testkit/check_fuzzers.sh" "${LUMI_FUZZ_BUILD_DIR:-$ROOT/build-fuzz}" "${2:-3}" "$(nproc)"
fi
build
# LUMI_BUILD_ONLY=1: the mode's tree is built and nothing is run (CI builds
# the sanitized tree before its tests and the ThreadSanitizer tree beside
# them, .ci/run).
[[ "${LUMI_BUILD_ONLY:-0}" == 1 ]] && exit 0

case "$MODE" in
  demo)
    "$BUILD/suite/bin/lumidemo" "$ROOT/demo"
    ;;
  package)
    /usr/bin/python3 "$ROOT/programs/install/package/make_package.py" "$BUILD/suite" "$ROOT/demo" \
      "$BUILD/package/install.pak"
    # The same as one file: run, it unpacks the three and starts the installer.
    "$BUILD/suite/bin/mkautoinstall" "$BUILD/package/Lumidesk-install.run" "$BUILD/package/install" \
      "$BUILD/package/install.pak" "$BUILD/package/config.ini"
    echo "Run $BUILD/package/install (or $BUILD/package/Lumidesk-install.run) to install the suite."
    ;;
  test|asan)
    cd "$BUILD"
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
    export LSAN_OPTIONS="suppressions=$ROOT/cmake/lsan.supp"
    # One test more than there are cores: a part of the tests waits on servers,
    # LibreOffice or the disk (on two cores the release tests took 424 s
    # instead of 492 s).
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(($(nproc) + 1))" --timeout 600
    ;;
  tsan)
    cd "$BUILD"
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1
    ctest --output-on-failure -R "RunContext|FormulaThreads|PdfStreamWorker|PagesKeepTheirOrder|TwoReportsOnTwoThreads|PackedAhead|pressvane_load|UsersOnThreads|ConcurrentChangesAreAllKept" -j "$(nproc)" --timeout 600
    ;;
  site)
    SITE="$BUILD/site-demo"
    if [[ "${2:-}" == --nodes ]]; then
      export SITE_NODES="${3:?--nodes N}"
    fi
    export PRESSVANE="$BUILD/suite/bin/pressvane"
    "$ROOT/server/tests/site.sh" start "$SITE"
    sleep infinity &
    WAITER=$!
    trap 'kill "$WAITER" 2>/dev/null; "$ROOT/server/tests/site.sh" stop "$SITE"' EXIT
    trap 'exit 0' INT TERM
    echo "Open $(cat "$SITE/url.txt")Run?Report=SalesByRegion.qnd (self-signed certificate: $SITE/cert.pem)"
    echo "Logins (user, password):"
    cat "$SITE/logins.txt"
    if [[ -f "$SITE/nodes.txt" ]]; then
      echo "Nodes (name, address, process):"
      cat "$SITE/nodes.txt"
      echo "Database: psql \"$(cat "$SITE/pg.txt")\""
    fi
    echo "Ctrl-C stops the site."
    wait "$WAITER"
    ;;
  bench)
    find "$BUILD" -name '*_bench' -type f -perm -u+x | sort | while read -r b; do
      echo "== $b"
      "$b"
    done
    echo "== dictionary editor tree"
    LUMI_DICTIONARY_BENCH=1 QT_QPA_PLATFORM=offscreen "$BUILD/datatools/gui/tests/qydatatools_gui_tests" \
      --gtest_filter=DictionaryForm.ALargeDictionarysTree | grep "tree of"
    echo "== the demo killed 200 times (lumidemo_survives_kills soak)"
    (cd "$BUILD" && LUMI_KILLS=200 ctest -V -R '^lumidemo_survives_kills$' | grep -E "[0-9]+ kills,|tests passed|tests failed")
    echo "== wizard rows dialog"
    LUMI_DATASET_BENCH=1 QT_QPA_PLATFORM=offscreen "$BUILD/datatools/gui/tests/qydatatools_gui_tests" \
      --gtest_filter=DatasetDialogs.AThousandRowsOfFortyColumns | grep "rows of"
    ;;
  *)
    echo "usage: $0 demo|test|asan|tsan|bench|fuzz|site|package" >&2
    exit 2
    ;;
esac
