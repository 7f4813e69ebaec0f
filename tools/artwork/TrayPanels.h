#pragma once

#include <QImage>

// The tray icon as trays show it: every state at 16, 22, 32 and 48 pixels on a dark
// panel (#353535, Xfce's) and a light one (#f0f0f0), each shown at its real size and
// four times enlarged without smoothing, so single pixels can be judged.
QImage renderTrayPanels();
