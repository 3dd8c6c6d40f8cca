#pragma once
// Telling the player that what they asked for did not happen and changed nothing: the profile could
// not be saved, or the chosen word list gives no board. The screens that run such operations show
// these through one popup instead of failing.

#include <exception>
#include <optional>
#include <string>

class TavrinApplication;

// The localised explanation of `failure` when it is a refusal the screens explain
// (ProfileSaveException, NoWordsPlacedException); none for any other failure.
std::optional<std::string> RefusalMessage(std::exception_ptr failure);

// Logs `failure` and, when it is a refusal, opens the information popup with its explanation in a
// background task that no screen owns (so it outlives the screen that asked) and answers true.
// Answers false for any other failure, which the caller passes on.
bool ShowRefusal(TavrinApplication& application, std::exception_ptr failure);

// Opens the information popup with `message` in the background; skipped, with a warning in the log,
// while another popup is open.
void ShowInfoPopup(TavrinApplication& application, std::string message);
