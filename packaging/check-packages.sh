#!/usr/bin/env bash
# check-packages.sh PACKAGEDIR WORKDIR VERSION
# Checks the Debian packages that CPack left in PACKAGEDIR: lists each with
# `dpkg-deb -c` and compares it with what its component holds, reads the
# control fields (names, version, dependencies, shlibs, the ldconfig
# trigger, the maintainer) and the documents, unpacks all three
# with `dpkg-deb -x` into WORKDIR/root, runs the unpacked quarn-id, and builds
# and runs the outside consumer against the unpacked tree both ways
# (check-consumers.sh). QUARN_WITH_TOOLS=0: a build without the command,
# and so without its package.
set -euo pipefail
packages=$1
work=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)
major=${version%%.*}
release=$version-1
fail() {
  echo "check-packages: $*" >&2
  exit 1
}

runtime_name=libquarn-base$major
runtime=$(ls "$packages"/"$runtime_name"_"$release"_*.deb)
dev=$(ls "$packages"/libquarn-base-dev_"$release"_*.deb)
with_tools=${QUARN_WITH_TOOLS:-1}
tool=
expected_count=2
if [[ $with_tools == 1 ]]; then
  tool=$(ls "$packages"/quarn-id_"$release"_*.deb)
  expected_count=3
fi
debs=("$runtime" "$dev")
dependents=("$dev")
if [[ -n $tool ]]; then
  debs+=("$tool")
fi
count=$(ls "$packages"/*.deb | wc -l)
[[ $count -eq $expected_count ]] ||
  fail "$count packages in $packages, $expected_count expected: $(ls "$packages")"

# The files and links of a package, one per line ("path" or "path -> target"),
# directories left out.
contents() {
  dpkg-deb -c "$1" | awk '$1 !~ /^d/ { $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); print }' |
    sed 's|^\./||' | sort
}
expect() {
  local deb=$1 expected=$2 actual
  actual=$(contents "$deb")
  echo "== $(basename "$deb")"
  echo "$actual"
  if ! diff -u <(sort <<<"$expected") <(echo "$actual"); then
    fail "$(basename "$deb") holds other files than expected (- expected, + found)"
  fi
}

# The library directory: usr/lib, or usr/lib/<multiarch triplet> when the
# tree was configured for /usr.
libdir=$(contents "$runtime" | sed -n "s|/libquarn-base\.so\.$version\$||p")
[[ $libdir == usr/lib || $libdir == usr/lib/*-*-* ]] || fail "library directory '$libdir'"

# Every package's /usr/share/doc/<package>: copyright and the Debian
# changelog; the runtime package also has its lintian overrides.
docs() {
  echo "usr/share/doc/$1/changelog.Debian.gz"
  echo "usr/share/doc/$1/copyright"
}

expect "$runtime" "$libdir/libquarn-base.so.$version
$libdir/libquarn-base.so.$major -> libquarn-base.so.$version
$(docs "$runtime_name")
usr/share/lintian/overrides/$runtime_name"
expect "$dev" "$(
  (cd "$here"/../include/Quarn && find . -name '*.h' | sed 's#^\./##') | while read -r header; do
    echo "usr/include/Quarn/$header"
  done
  echo "usr/include/Quarn/Version.h"  # written by the build
  echo "$libdir/libquarn-base.so -> libquarn-base.so.$major"
  echo "$libdir/cmake/QuarnBase/QuarnBaseConfig.cmake"
  echo "$libdir/cmake/QuarnBase/QuarnBaseConfigVersion.cmake"
  echo "$libdir/cmake/QuarnBase/QuarnBaseTargets.cmake"
  contents "$dev" | grep "^$libdir/cmake/QuarnBase/QuarnBaseTargets-[a-z]*\.cmake\$"
  echo "$libdir/pkgconfig/quarn-base.pc"
  docs libquarn-base-dev
)"
if [[ -n $tool ]]; then
  # The command's package: the program, its manual page and its documents.
  expect "$tool" "usr/bin/quarn-id
usr/share/man/man1/quarn-id.1.gz
$(docs quarn-id)"
fi

field() { dpkg-deb -f "$1" "$2"; }
[[ $(field "$runtime" Package) == "$runtime_name" ]] || fail "runtime package name"
for deb in "${debs[@]}"; do
  [[ $(field "$deb" Version) == "$release" ]] || fail "$(basename "$deb"): version $(field "$deb" Version)"
done
echo "== dependencies"
for deb in "${debs[@]}"; do
  echo "$(field "$deb" Package): $(field "$deb" Depends)"
done
depends=$(field "$runtime" Depends)
[[ $depends == *libc6* ]] || fail "the runtime package does not depend on libc6"
[[ $depends == *libmd0* ]] || fail "the runtime package does not depend on libmd0"
[[ $depends != *libssl* ]] || fail "the runtime package depends on libssl"
[[ $depends == *libsodium* ]] || fail "the runtime package does not depend on libsodium"
for deb in "${dependents[@]}"; do
  depends=$(field "$deb" Depends)
  [[ $depends == *"$runtime_name (= $release)"* ]] ||
    fail "$(basename "$deb") does not depend on $runtime_name (= $release)"
done
# quarn-id holds the library's code itself: it needs the libraries the
# library needs, and not the runtime package.
if [[ -n $tool ]]; then
  depends=$(field "$tool" Depends)
  [[ $depends != *"$runtime_name"* ]] || fail "quarn-id depends on $runtime_name, which it does not load"
  [[ $depends == *libsodium* && $depends == *libmd0* ]] ||
    fail "quarn-id does not depend on libsodium and libmd0: '$depends'"
fi
shlibs=$(dpkg-deb -I "$runtime" shlibs)
[[ $shlibs == "libquarn-base $major $runtime_name (>= $release)" ]] || fail "shlibs: '$shlibs'"
triggers=$(dpkg-deb -I "$runtime" triggers)
[[ $triggers == "activate-noawait ldconfig" ]] || fail "triggers: '$triggers'"
for deb in "${debs[@]}"; do
  [[ $(field "$deb" Maintainer) == *" <"*@*">" ]] || fail "$(basename "$deb"): Maintainer $(field "$deb" Maintainer)"
done

echo "== unpacked into $work/root"
rm -rf "$work"
mkdir -p "$work/root"
for deb in "${debs[@]}"; do
  dpkg-deb -x "$deb" "$work/root"
done
root=$(realpath "$work/root")
for deb in "${debs[@]}"; do
  doc=$root/usr/share/doc/$(field "$deb" Package)
  cmp "$doc/copyright" "$here/debian/copyright" || fail "$doc/copyright differs from packaging/debian/copyright"
  gzip -dc "$doc/changelog.Debian.gz" | cmp - "$here/debian/changelog" ||
    fail "$doc/changelog.Debian.gz is not packaging/debian/changelog"
done
if [[ -n $tool ]]; then
  out=$("$root/usr/bin/quarn-id" convert AwIBAAcGBQQLCgkIDw4NDA)
  [[ $out == "00010203-0405-0607-0809-0a0b0c0d0e0f AwIBAAcGBQQLCgkIDw4NDA 66051,67438087,134810123,202182159" ]] ||
    fail "the unpacked quarn-id printed '$out'"
fi
grep -qx "prefix=/usr" "$root/$libdir/pkgconfig/quarn-base.pc" ||
  fail "the packaged quarn-base.pc does not name the prefix /usr"

PKG_CONFIG_PREFIX=$root/usr EXPECTED_VERSION=$version \
  "$here/check-consumers.sh" "$root/usr" "$work/consumers"
echo "check-packages: the $count packages hold what they should and work unpacked"
