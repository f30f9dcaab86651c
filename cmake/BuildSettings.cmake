# Build-time settings. They are compiled into a generated header; the shell
# reads nothing of this at run time.
set(KEVO_SHELL_URL "https://kevomusic.example" CACHE STRING
  "The service's web origin: an https origin without path or trailing slash")
set(KEVO_IDENTIFIER "app.kevomusic.desktop" CACHE STRING
  "Reverse-domain application identifier ending in .desktop")
set(KEVO_UPDATE_ENDPOINT
  "https://updates.kevomusic.example/kevo-stream/downloads/desktop/windows/latest.json"
  CACHE STRING "Release manifest address (https only)")
# The project's release public key (base64 of a minisign public-key file).
# The matching secret key is never part of the repository.
set(KEVO_UPDATE_PUBKEY
  "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgQ0I0QTJDNjIxNENDRTlERQpSV1RlNmN3VVlpeEt5emUvU09hbHZUdG42SmxvMllsejZkRFNwZC9nM2xIK05QZy9oa0ROY2c0awo="
  CACHE STRING "Base64 of the minisign public-key file that releases are checked against")
set(KEVO_VERSION "1.55.1" CACHE STRING "Application version (Semantic Versioning 2.0.0)")
set(KEVO_BUNDLE_TYPE "appimage" CACHE STRING "Package kind this build is shipped as")
set(KEVO_UPDATE_MAX_BYTES "536870912" CACHE STRING
  "Largest release the updater downloads or unpacks, in bytes (default 512 MiB)")
if(NOT KEVO_UPDATE_MAX_BYTES MATCHES "^[1-9][0-9]*$" OR KEVO_UPDATE_MAX_BYTES GREATER 1099511627776)
  message(FATAL_ERROR
    "KEVO_UPDATE_MAX_BYTES='${KEVO_UPDATE_MAX_BYTES}' must be a positive number of bytes (at most 1 TiB)")
endif()

# kevo_check_settings(<shell-url> <identifier> <endpoint> <pubkey> <version>)
# Stops the configure step with a message that says what is wrong.
function(kevo_check_settings shell_url identifier endpoint pubkey version)
  set(origin_re "^https://[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?(:[0-9]+)?$")
  set(loopback_re "^http://(127\\.0\\.0\\.1|localhost):[0-9]+$")
  if(NOT shell_url MATCHES "${origin_re}" AND NOT shell_url MATCHES "${loopback_re}")
    message(FATAL_ERROR
      "KEVO_SHELL_URL='${shell_url}' is not an https origin without path or trailing slash "
      "(for example https://kevomusic.example; http://127.0.0.1:PORT and http://localhost:PORT "
      "are accepted for demos and tests)")
  endif()
  if(NOT endpoint MATCHES "^https://[^/?#]+")
    message(FATAL_ERROR "KEVO_UPDATE_ENDPOINT='${endpoint}' must be an https URL")
  endif()
  if(NOT identifier MATCHES "^[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)*\\.desktop$")
    message(FATAL_ERROR
      "KEVO_IDENTIFIER='${identifier}' must be a reverse-domain name ending in .desktop")
  endif()
  if(NOT pubkey MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "KEVO_UPDATE_PUBKEY is not base64 text")
  endif()
  if(NOT version MATCHES "^[0-9]+\\.[0-9]+\\.[0-9]+([-+][0-9A-Za-z.+-]+)?$")
    message(FATAL_ERROR "KEVO_VERSION='${version}' is not a semantic version")
  endif()
endfunction()

# kevo_generate_settings(<out-dir> SHELL_URL .. IDENTIFIER .. ENDPOINT .. PUBKEY .. VERSION ..)
# Writes <out-dir>/kevo_build_settings.h for one build variant.
function(kevo_generate_settings out_dir)
  cmake_parse_arguments(S "" "SHELL_URL;IDENTIFIER;ENDPOINT;PUBKEY;VERSION;BUNDLE_TYPE" "" ${ARGN})
  kevo_check_settings("${S_SHELL_URL}" "${S_IDENTIFIER}" "${S_ENDPOINT}" "${S_PUBKEY}" "${S_VERSION}")
  if(NOT S_BUNDLE_TYPE)
    set(S_BUNDLE_TYPE "${KEVO_BUNDLE_TYPE}")
  endif()
  set(KEVO_CFG_SHELL_URL "${S_SHELL_URL}")
  set(KEVO_CFG_IDENTIFIER "${S_IDENTIFIER}")
  set(KEVO_CFG_ENDPOINT "${S_ENDPOINT}")
  set(KEVO_CFG_PUBKEY "${S_PUBKEY}")
  set(KEVO_CFG_VERSION "${S_VERSION}")
  set(KEVO_CFG_BUNDLE_TYPE "${S_BUNDLE_TYPE}")
  set(KEVO_CFG_UPDATE_MAX_BYTES "${KEVO_UPDATE_MAX_BYTES}")
  configure_file(${PROJECT_SOURCE_DIR}/cmake/kevo_build_settings.h.in
    ${out_dir}/kevo_build_settings.h @ONLY)
endfunction()

kevo_check_settings("${KEVO_SHELL_URL}" "${KEVO_IDENTIFIER}" "${KEVO_UPDATE_ENDPOINT}"
  "${KEVO_UPDATE_PUBKEY}" "${KEVO_VERSION}")
