#pragma once

#include "ui/theme/MouseEyeExpression.h"

#include <optional>

// One frame of the mascot. Lengths and offsets are in design-grid units (the drawing is
// composed on a 64 x 64 grid), angles in radians. A default-constructed state is the
// mascot at rest holding its bell; aggregate initialisation takes the fields in order.
struct MouseDrawState {
    MouseEyeExpression eyeExpression = MouseEyeExpression::normal;
    // 0 = eyes open; above closedBlink the eyes are closed lids whatever the expression.
    static constexpr double closedBlink = 0.65;
    double blinkAmount = 0;
    // Positive moves down: the head by the full amount, paws and bell by 0.35 of it.
    double bodyBob = 0;
    // Each ear turns about its own centre, the left by minus this, the right by plus.
    double earWiggle = 0;
    // The bell in the right paw; without it head and left paw move to the centre.
    bool showBell = true;
    double bellAngle = -0.35;
    // Two arcs to the right of the bell, drawn only when waveAlpha exceeds 0.02.
    bool showSoundWaves = false;
    double waveAlpha = 0;
    bool showDraftNote = false;
    // Phases in cycles (1.0 = one full cycle); absent means the overlay is not drawn.
    std::optional<double> thinkingPhase;
    std::optional<double> sleepPhase;
    bool dropShadow = false;

    bool operator==(const MouseDrawState &) const = default;
};
