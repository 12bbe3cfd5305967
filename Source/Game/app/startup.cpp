#include "app/startup.h"

#include "app/app_handler.h"
#include "app/core_system.h"
#include "core/io/file_path.h"
#include "engine/render/graphics_caps.h"
#include "app/view_hooks.h"

void probeGraphicsAndCreateGame() {
    locateDataFolder();
    coreSystem = nullptr;
    appHandler = nullptr;
    graphicsCaps.textureUnits = 0;

    probeGraphicsCaps(graphicsCaps);
    // From here on the frames go to the surface of the display size.
    bindViewFramebuffer();

    new CoreSystem();
    if (appHandlerFactory)
        appHandlerFactory();
    else
        new AppHandler();
}
