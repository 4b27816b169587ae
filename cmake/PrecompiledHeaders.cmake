# The standard headers most of a library's sources include, parsed once for the library rather than
# once per source.
function(juv_precompile_standard_headers target)
  target_precompile_headers(${target} PRIVATE
    <algorithm> <array> <cstring> <filesystem> <functional> <map> <memory> <mutex> <optional> <string>
    <string_view> <vector>)
endfunction()
