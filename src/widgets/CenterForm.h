#pragma once

class QWidget;

// BS_gCenterForm of the module BSErrorHandling: centres a window in the normal state on its
// screen, with the module's twips arithmetic (BS_gCenterPositionTwips). It works on a window,
// so it lives here rather than in src/errors; a minimised, maximised or full-screen window
// stays where it is.
void BS_gCenterForm(QWidget *window);
