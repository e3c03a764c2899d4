#!/usr/bin/env bash
# Builds the third-party libraries for x86_64-w64-mingw32 from Debian's source
# packages. Called by scripts/setup with a scratch folder, the target prefix
# and the source package names; the libraries build in parallel.
set -euo pipefail
work=$1; prefix=$2; shift 2
packages=("$@")
here=$(cd "$(dirname "$0")" && pwd)
toolchain="$here/../../cmake/mingw-w64-x86_64.cmake"
host=x86_64-w64-mingw32
jobs=$(nproc)
mkdir -p "$work/src" "$prefix/include" "$prefix/lib" "$prefix/bin"

cd "$work/src"
# The security suite can list a version whose .dsc is gone while its orig
# tarball still downloads: judge the download by the tarballs, not the exit code.
apt-get source --download-only "${packages[@]}" >../download.log 2>&1 || true
for p in "${packages[@]}"; do
  ls "${p}"_*.orig.tar.* >/dev/null 2>&1 || { echo "no source tarball for $p"; cat ../download.log; exit 1; }
done
unpack() { # package -> folder
  local t; t=$(ls "${1}"_*.orig.tar.* | grep -v '\.asc$' | head -n 1)
  mkdir -p "$work/src/$1"; tar xf "$t" -C "$work/src/$1" --strip-components=1
  echo "$work/src/$1"
}

build_openssl() {
  local s; s=$(unpack openssl); cd "$s"
  ./Configure mingw64 no-shared no-tests no-module no-engine no-dso no-asm \
    --cross-compile-prefix=$host- --prefix="$prefix"
  make -j"$jobs" build_generated
  make -j"$jobs" libcrypto.a
  cp libcrypto.a "$prefix/lib/"
  mkdir -p "$prefix/include/openssl"
  cp include/openssl/*.h "$prefix/include/openssl/"
}

build_curl() {
  local s; s=$(unpack curl); mkdir -p "$s/_b"; cd "$s/_b"
  cmake .. -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF -DCURL_ZLIB=ON \
    -DCURL_USE_LIBSSH2=OFF -DUSE_LIBIDN2=OFF -DUSE_NGHTTP2=OFF -DCURL_BROTLI=OFF \
    -DCURL_ZSTD=OFF -DCURL_DISABLE_LDAP=ON -DCURL_DISABLE_LDAPS=ON -DENABLE_MANUAL=OFF \
    -DCURL_CA_PATH=none -DCURL_CA_BUNDLE=none -DENABLE_UNICODE=OFF
  ninja -j"$jobs" install
}

build_sqlitecpp() {
  local s; s=$(unpack sqlitecpp); mkdir -p "$s/_b"; cd "$s/_b"
  cmake .. -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSQLITECPP_INTERNAL_SQLITE=ON \
    -DSQLITECPP_RUN_CPPLINT=OFF -DSQLITECPP_RUN_CPPCHECK=OFF -DSQLITECPP_BUILD_TESTS=OFF \
    -DSQLITECPP_BUILD_EXAMPLES=OFF -DSQLITE_ENABLE_COLUMN_METADATA=ON
  ninja -j"$jobs" install
  # The bundled SQLite is a target of its own; install its library and header too.
  cp sqlite3/libsqlite3.a "$prefix/lib/" 2>/dev/null || find . -name 'libsqlite3.a' -exec cp {} "$prefix/lib/" \;
  cp ../sqlite3/sqlite3.h "$prefix/include/"
}

build_googletest() {
  mkdir -p "$work/src/googletest"; cd "$work/src/googletest"
  cmake /usr/src/googletest -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_GMOCK=ON
  ninja -j"$jobs" install
}

build_7zip() {
  local s; s=$(unpack 7zip); cd "$s"
  # The multithreaded block decoder (MtDec) skips preparing a block once an
  # earlier block's error has interrupted the run, but still decodes it: on a
  # damaged archive a decoder thread then writes through a null or stale
  # output buffer (a crash, or an extraction that reports success). Such a
  # block is not decoded either.
  sed -i 's/^\(    if (res == SZ_OK && needCode && codeRes == SZ_OK\))$/\1 \&\& !wasInterrupted)/' C/MtDec.c
  grep -qF 'needCode && codeRes == SZ_OK && !wasInterrupted)' C/MtDec.c \
    || echo "7zip: C/MtDec.c has changed; check that an interrupted block is still not decoded"
  cd CPP/7zip/Bundles/Format7zF
  make -j"$jobs" -f makefile.gcc IS_MINGW=1 IS_X64=1 MSYSTEM=1 DISABLE_RAR=1 \
    CC=$host-gcc-posix CXX=$host-g++-posix RC=$host-windres
  cp _o/7z.dll "$prefix/bin/7za.dll"
}

header_only() {
  cp -r /usr/include/fmt /usr/include/nlohmann "$prefix/include/"
  mkdir -p "$prefix/include/stb"; cp /usr/include/stb/stb_image.h "$prefix/include/stb/"
}

header_only
pids=()
for step in openssl curl sqlitecpp googletest 7zip; do
  ( build_$step > "$work/$step.log" 2>&1 ) &
  pids+=("$!:$step")
done
failed=0
for entry in "${pids[@]}"; do
  if ! wait "${entry%%:*}"; then
    echo "== ${entry#*:} failed"; tail -n 60 "$work/${entry#*:}.log"; failed=1
  fi
done
exit $failed
