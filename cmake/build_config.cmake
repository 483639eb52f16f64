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
set(ZM_APP_VERSION "1.0.0+100" CACHE STRING "Version text sent as X-App-Version and shown on screens")
set(ZM_SMOKE_PASSWORD "marigold5" CACHE STRING "Password of the registration self-check's refused test registration")
set(ZM_PRODUCT_VERSION "1.1.0+156" CACHE STRING "Host program product version (version+build)")
# Two public services answering "/generate_204" over HTTPS, tried in this
# order to confirm an egress tunnel; separated by a blank.
set(ZM_TUNNEL_CHECK_ENDPOINTS
    "https://connectivitycheck.gstatic.com/generate_204 https://cp.cloudflare.com/generate_204"
    CACHE STRING "Connectivity-check endpoints of the tunnel check")

configure_file(${PROJECT_SOURCE_DIR}/core/config/build_config.h.in
               ${PROJECT_BINARY_DIR}/generated/zm/build_config.h @ONLY)
