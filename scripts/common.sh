# Shared by the scripts: the project root and the configure-and-build step.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# build DIR BUILD_TYPE [cmake options...]
build() {
  local dir=$1 type=$2
  shift 2
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" "$@"
  cmake --build "$root/$dir"
}
