/*
 * Supplies the do-nothing defaults of the handler interface and publishes each new handler through
 * the global pointer from the base constructor, so a derived object is reachable before its own
 * constructor body has run.
 */
#include "app/app_handler.h"

AppHandler* appHandler = nullptr;
AppHandlerFactory appHandlerFactory = nullptr;

AppHandler::AppHandler() { appHandler = this; }

AppHandler::~AppHandler() {
    // If a second handler was constructed meanwhile, the pointer already names that one and must
    // survive the older handler's destruction.
    if (appHandler == this) appHandler = nullptr;
}

Image* AppHandler::cursorImage(int32_t&, int32_t&) { return nullptr; }
Image* AppHandler::cursorImageIndexed(int32_t&, int32_t&, int32_t&) { return nullptr; }
bool AppHandler::mouseEvent(int32_t, int32_t, int32_t) { return false; }
void AppHandler::screenEdge(int32_t, int32_t) {}
void AppHandler::handleCommand(int32_t) {}
void AppHandler::update(uint32_t) {}
void AppHandler::beforeDraw(bool, int32_t, int32_t) {}
void AppHandler::afterDraw(bool, int32_t, int32_t) {}
bool AppHandler::spareQuery() { return true; }
bool AppHandler::isInputAllowed() { return true; }
int32_t AppHandler::textureReduction() { return 0; }
float AppHandler::textureAnisotropy() { return 0.0f; }
bool AppHandler::isMultisampleEnabled() { return false; }
void AppHandler::setActive(bool) {}
bool AppHandler::keyPressed(int32_t, bool, bool) { return false; }
void AppHandler::optionKeyPressed(int32_t, bool) {}
void AppHandler::scrollWheel(int32_t) {}
