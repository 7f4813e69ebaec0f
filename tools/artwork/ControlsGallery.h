#pragma once

#include <QImage>

// A contact sheet of the themed controls in the given appearance: every pill button
// variant at rest, hovered, pressed, disabled and highlighted; the panel's own header
// and action buttons; segmented controls with each selection; avatars, status badges,
// surfaces and dividers; and every symbol at the sizes the panel uses. The process-wide
// appearance is restored afterwards.
QImage renderControlsGallery(bool dark);
