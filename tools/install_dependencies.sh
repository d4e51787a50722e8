#!/usr/bin/env bash
# Installs the Debian packages a command of this project needs, those that are missing only.
# usage: tools/install_dependencies.sh [--build | --test]
#   --build  what building the eight programs needs: the compilers, cmake and the libraries (the
#            Python module is built where python3-dev and pybind11-dev happen to be installed)
#   --test   everything tools/run_tests.sh and .ci/run need (the default)
set -euo pipefail

# The runtime of the clang that is installed (its sanitizers and libFuzzer): the package of its
# major version; before clang is installed, the one that goes with Debian's default clang.
clang_runtime() {
    local major=""
    if command -v clang >/dev/null; then
        major=$(clang --version | sed -n '1s/.*clang version \([0-9][0-9]*\).*/\1/p')
    fi
    if [ -n "$major" ]; then
        echo "libclang-rt-$major-dev"
    else
        echo libclang-rt-dev
    fi
}

# One package a line, so that additions merge cleanly.
build_packages=(
    cmake
    g++
    libboost-dev
    libcli11-dev
    libfast-float-dev
    libisal-dev
    libsqlite3-dev
    libzstd-dev
    make
    nlohmann-json3-dev
)
test_packages=(
    "${build_packages[@]}"
    "$(clang_runtime)"
    ccache
    chromium
    clang
    clang-format
    cmark-gfm
    g++-aarch64-linux-gnu
    g++-s390x-linux-gnu
    libbenchmark-dev
    libc6-dev-arm64-cross
    libc6-dev-s390x-cross
    libgtest-dev
    locales
    munge
    parallel
    pybind11-dev
    python3
    python3-dask
    python3-dev
    python3-distributed
    python3-jsonschema
    python3-mpmath
    python3-numpy
    python3-pandas
    python3-pip
    python3-scipy
    python3-setuptools
    python3-venv
    python3-wheel
    qemu-user
    slurm-wlm
    zstd
)

case "${1:---test}" in
    --build) wanted=("${build_packages[@]}") ;;
    --test) wanted=("${test_packages[@]}") ;;
    *)
        echo "usage: tools/install_dependencies.sh [--build | --test]" >&2
        exit 2
        ;;
esac

missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || {
        echo "install_dependencies: need root (or sudo) to install ${missing[*]}" >&2
        exit 1
    }
    as_root=(sudo)
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
