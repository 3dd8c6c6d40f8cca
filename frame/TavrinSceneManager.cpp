#include "frame/TavrinSceneManager.h"

base::Task<> TavrinSceneManager::LoadScenes() { co_return; }

void TavrinSceneManager::GoToFatalErrorScene(std::exception_ptr) {}
