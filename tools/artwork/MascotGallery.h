#pragma once

#include <QImage>

// A contact sheet of every pose, expression and overlay of the mascot, the panel
// silhouette in each of its states, the tray icon and the application icon, on the
// panel background of the given appearance.
QImage renderMascotGallery(bool dark);
