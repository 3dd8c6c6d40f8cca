/*
 * Plays back queued sign-in answers in order, each a user or a failure message, and counts the
 * calls.
 */
#include "services/scripted/ScriptedGoogleSignIn.h"

#include <utility>

#include "base/Exceptions.h"

namespace engine {

void ScriptedGoogleSignIn::Configure(const GoogleSignInConfiguration& configuration) {
    _configuration = configuration;
    ++_configureCount;
}

base::Task<GoogleSignInUser> ScriptedGoogleSignIn::SignIn() {
    ++_signInCount;
    if (_answers.empty()) throw base::Exception("No scripted sign-in");
    auto answer = std::move(_answers.front());
    // Removed before any throw, so a failure is used once: with a failure and then a user queued,
    // the second SignIn gets the user.
    _answers.pop_front();
    if (auto* failure = std::get_if<Failure>(&answer)) throw base::Exception(failure->Message);
    co_return std::get<GoogleSignInUser>(std::move(answer));
}

void ScriptedGoogleSignIn::ScriptSignIn(GoogleSignInUser user) { _answers.emplace_back(std::move(user)); }

void ScriptedGoogleSignIn::ScriptFailure(std::string message) { _answers.emplace_back(Failure{std::move(message)}); }

}  // namespace engine
