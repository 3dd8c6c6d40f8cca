/*
 * Fails each sign-in from inside a coroutine; the unreachable co_return is what makes it one.
 */
#include "services/GoogleSignIn.h"

#include <utility>

#include "services/ServicesErrors.h"

namespace engine {

base::Task<GoogleSignInUser> DesktopGoogleSignIn::SignIn() {
    throw PlatformNotAvailableException();
    co_return GoogleSignInUser{};
}

}  // namespace engine
