#!/bin/sh
# Compiler launcher: ccache with paths taken relative to the source tree, so that every build
# folder of the project shares its cache hits.
root=$(cd "$(dirname "$0")/.." && pwd)
CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1 exec ccache "$@"
