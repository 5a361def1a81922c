// What the build writes into the library's identity: the version number and
// product text of the banner, the build host and directory, the repository
// location and account, and the two build times. The build may pass any of
// them as compile definitions; these are the values used when it does not.
#pragma once

#ifndef ZOL_VERSION_NUMBER
#define ZOL_VERSION_NUMBER "1.0.0"
#endif
#ifndef ZOL_MAKER_NAME
#define ZOL_MAKER_NAME "ZOL"
#endif
#ifndef ZOL_PRODUCT_TEXT
#define ZOL_PRODUCT_TEXT "STR flash programming service"
#endif
#ifndef ZOL_BUILD_HOST
#define ZOL_BUILD_HOST "unknown-host"
#endif
#ifndef ZOL_BUILD_DIR
#define ZOL_BUILD_DIR "unknown-directory"
#endif
#ifndef ZOL_VCS_LOCATION
#define ZOL_VCS_LOCATION "local@0"
#endif
#ifndef ZOL_BUILD_ACCOUNT
#define ZOL_BUILD_ACCOUNT "builder"
#endif
// Seconds since 1970: when the library was built, and the time of the
// sources it was built from.
#ifndef ZOL_BUILD_TIME
#define ZOL_BUILD_TIME 0u
#endif
#ifndef ZOL_SOURCE_TIME
#define ZOL_SOURCE_TIME 0u
#endif
