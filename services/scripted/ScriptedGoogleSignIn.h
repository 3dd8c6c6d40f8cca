#pragma once
// The Google sign-in double that tests and UI scripts drive.

#include <deque>
#include <string>
#include <variant>

#include "base/Task.h"
#include "services/GoogleSignIn.h"

namespace engine {

// For tests: each SignIn takes the next scripted answer, completing at once; with none scripted it
// fails with "No scripted sign-in".
class ScriptedGoogleSignIn final : public GoogleSignIn {
public:
    void Configure(const GoogleSignInConfiguration& configuration) override;
    base::Task<GoogleSignInUser> SignIn() override;

    // Queues a successful sign-in.
    void ScriptSignIn(GoogleSignInUser user);
    // Queues a sign-in that fails with a base::Exception carrying `message`.
    void ScriptFailure(std::string message);

    // The configuration last given, how many times Configure ran and how many sign-ins were asked for.
    const GoogleSignInConfiguration& Configuration() const { return _configuration; }
    int ConfigureCount() const { return _configureCount; }
    int SignInCount() const { return _signInCount; }

private:
    struct Failure {
        std::string Message;
    };
    GoogleSignInConfiguration _configuration;
    int _configureCount = 0;
    int _signInCount = 0;
    std::deque<std::variant<GoogleSignInUser, Failure>> _answers;
};

}  // namespace engine
