#include "core/security/local_auth/local_authenticator.h"
