#!/bin/sh
# Compiler launcher: ccache with paths taken relative to the source tree, so that every build
# folder of the project shares its cache hits. The sloppiness lets it cache the test programs'
# precompiled headers and the sources compiled against them (ccache's documented settings for
# precompiled headers). None of the project's sources uses the time macros; the framework's
# compilation date may be an earlier build's.
root=$(cd "$(dirname "$0")/.." && pwd)
CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 \
  CCACHE_SLOPPINESS="pch_defines,time_macros,include_file_mtime,include_file_ctime" exec ccache "$@"
