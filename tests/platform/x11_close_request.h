// Sends a window the close request a window manager sends (WM_DELETE_WINDOW).
#pragma once

bool sendCloseRequest(unsigned long window);
