# Build-time configuration: one generated header from cache variables.
# The dev configuration points at the local service stand-in; release carries
# the product values.

if(ZM_CONFIG STREQUAL "release")
  set(_zm_api_base "https://api.zomelvpn.com")
else()
  # Resolved to loopback by the dev run's host table; the stand-in serves it.
  set(_zm_api_base "https://api.zomel-standin.example:18443")
endif()

set(ZM_API_BASE_URL "${_zm_api_base}" CACHE STRING "HTTPS origin of the service API")
set(ZM_SUPPORT_LINK "" CACHE STRING "Support link opened by the support sheet (empty hides it)")
# The dev build shows every support entry with a stand-in link (the sheet only
# copies it); release builds carry ZM_SUPPORT_LINK alone.
set(ZM_DEV_SUPPORT_LINK "https://t.me/zomel_standin_support"
    CACHE STRING "Dev builds' support link while ZM_SUPPORT_LINK is empty (empty hides it)")
set(ZM_SUPPORT_LINK_BUILT "${ZM_SUPPORT_LINK}")
if(NOT ZM_CONFIG STREQUAL "release" AND ZM_SUPPORT_LINK STREQUAL "")
  set(ZM_SUPPORT_LINK_BUILT "${ZM_DEV_SUPPORT_LINK}")
endif()
# The service's website, privacy policy and terms of service shown on the
# about screen; empty until they are published.
set(ZM_WEBSITE_LINK "" CACHE STRING "Service website (about screen; empty: not yet provided)")
set(ZM_PRIVACY_LINK "" CACHE STRING "Privacy policy (about screen; empty: not yet provided)")
set(ZM_TERMS_LINK "" CACHE STRING "Terms of service (about screen; empty: not yet provided)")
set(ZM_APP_VERSION "1.0.0+100" CACHE STRING "Version text sent as X-App-Version and shown on screens")
set(ZM_SMOKE_PASSWORD "marigold5" CACHE STRING "Password of the registration self-check's refused test registration")
set(ZM_PRODUCT_VERSION "1.1.0+156" CACHE STRING "Host program product version (version+build)")
# Two public services answering "/generate_204" over HTTPS, tried in this
# order to confirm an egress tunnel; separated by a blank.
set(ZM_TUNNEL_CHECK_ENDPOINTS
    "https://connectivitycheck.gstatic.com/generate_204 https://cp.cloudflare.com/generate_204"
    CACHE STRING "Connectivity-check endpoints of the tunnel check")

# Public keys that sign payment-address proofs: key id "=" standard base64 of a
# 32-byte Ed25519 key; an empty key counts as none. The dev configuration adds
# the stand-in's own test key (its private half lives with the stand-in only).
set(_zm_address_proof_keys "fund-prod-1=;fund-prod-2=")
if(NOT ZM_CONFIG STREQUAL "release")
  list(APPEND _zm_address_proof_keys "standin-dev-1=A0gSuFJ2IR3GtE7yDmxWt0bOtHhJ08MCuv6RyO7/h0I=")
endif()
set(ZM_ADDRESS_PROOF_KEYS "${_zm_address_proof_keys}" CACHE STRING "Address-proof keys: id=base64;...")
set(ZM_ADDRESS_PROOF_KEY_ENTRIES "")
foreach(_zm_entry IN LISTS ZM_ADDRESS_PROOF_KEYS)
  string(FIND "${_zm_entry}" "=" _zm_eq)
  if(_zm_eq LESS 1)
    message(FATAL_ERROR "ZM_ADDRESS_PROOF_KEYS entry '${_zm_entry}' is not id=key")
  endif()
  string(SUBSTRING "${_zm_entry}" 0 ${_zm_eq} _zm_id)
  math(EXPR _zm_from "${_zm_eq} + 1")
  string(SUBSTRING "${_zm_entry}" ${_zm_from} -1 _zm_key)
  string(APPEND ZM_ADDRESS_PROOF_KEY_ENTRIES "    AddressProofKey{\"${_zm_id}\", \"${_zm_key}\"},\n")
endforeach()

# Hosts from which release installers may be downloaded: the service's web
# host, the same host with "www.", and the API host.
if(ZM_CONFIG STREQUAL "release")
  set(_zm_web_host "zomelvpn.com")
else()
  # The stand-in's release host.
  set(_zm_web_host "zomel-standin.example")
endif()
set(ZM_WEB_HOST "${_zm_web_host}" CACHE STRING "The service's web host (release downloads)")
string(REGEX REPLACE "^[a-zA-Z]+://([^/:]+).*$" "\\1" ZM_API_HOST "${ZM_API_BASE_URL}")
string(TOLOWER "${ZM_API_HOST}" ZM_API_HOST)
string(TOLOWER "${ZM_WEB_HOST}" ZM_WEB_HOST_LOWER)

configure_file(${PROJECT_SOURCE_DIR}/core/config/build_config.h.in
               ${PROJECT_BINARY_DIR}/generated/zm/build_config.h @ONLY)
