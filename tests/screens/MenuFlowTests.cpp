// The menus together: the welcome scene after start-up, and the ways between the screens.
#include <gtest/gtest.h>

#include "support/ScreenFixture.h"

namespace {

class MenuFlow : public ScreenFixture {};

TEST_F(MenuFlow, StartUpEndsOnTheWelcomeScene) {
    Open();
    EXPECT_EQ(Manager().ActiveSceneName().value_or(""), "MainScene");
    EXPECT_TRUE(application->unhandled.empty());
}

}  // namespace
