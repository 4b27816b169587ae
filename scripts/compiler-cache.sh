# Sourced by the build scripts: compiles through ccache when it is installed (CI has none and needs
# none), unless a compiler launcher is chosen already. Only a new build folder takes the launcher.
# The precompiled header of the test programs is cached only with these sloppiness settings.
if [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ] && command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
